#pragma once
#include <memory>

namespace pellix::doc {

// A value shared between document versions until one of them writes to it.
template <class T>
class Cow {
 public:
  Cow() : p_(std::make_shared<T>()) {}
  Cow(T v) : p_(std::make_shared<T>(std::move(v))) {}
  const T& operator*() const { return *p_; }
  const T* operator->() const { return p_.get(); }
  // A private copy when shared (the value was made as a non-const T, so writing is allowed).
  T& mut() {
    if (p_.use_count() != 1) p_ = std::make_shared<T>(*p_);
    return const_cast<T&>(*p_);
  }
  friend bool operator==(const Cow& a, const Cow& b) { return a.p_ == b.p_ || *a.p_ == *b.p_; }

 private:
  std::shared_ptr<const T> p_;
};

}  // namespace pellix::doc
