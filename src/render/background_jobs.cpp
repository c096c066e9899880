/*
 * Both runners keep one pending job and hand back its result once. The worker version shares
 * `queued_`, `finished_` and `failure_` under `mutex_`: `post` replaces the job and starts the
 * thread if needed, `run` takes the job, runs it unlocked and stores its image or exception, and
 * `take_finished` reports an exception before any image. `DeferredJobs` runs the job inside
 * `take_finished`.
 */
#include "render/background_jobs.h"

#include <utility>

namespace pellix::render {

WorkerThreadJobs::~WorkerThreadJobs() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // `run` checks `stopping_` before `queued_`, so a waiting job is dropped; a running one
    // finishes before `join` returns.
    queued_ = nullptr;
  }
  wake_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void WorkerThreadJobs::post(std::function<Image()> job) {
  {
    std::lock_guard lock(mutex_);
    queued_ = std::move(job);
    // Windows that never need a background redraw never pay for a thread.
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
}

std::optional<Image> WorkerThreadJobs::take_finished() {
  std::unique_lock lock(mutex_);
  // A stored failure comes first; any finished image stays for the next call.
  if (failure_) {
    std::exception_ptr e = std::exchange(failure_, nullptr);
    lock.unlock();
    std::rethrow_exception(e);
  }
  return std::exchange(finished_, std::nullopt);
}

void WorkerThreadJobs::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || queued_; });
    if (stopping_) return;
    std::function<Image()> job = std::exchange(queued_, nullptr);
    // Unlocked so `post` and `take_finished` don't wait through a slow redraw.
    lock.unlock();
    std::optional<Image> image;
    std::exception_ptr failure;
    try {
      image = job();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure) {
      failure_ = failure;
    } else {
      finished_ = std::move(image);
    }
  }
}

void DeferredJobs::post(std::function<Image()> job) { queued_ = std::move(job); }

std::optional<Image> DeferredJobs::take_finished() {
  if (!queued_) return std::nullopt;
  std::function<Image()> job = std::exchange(queued_, nullptr);
  return job();
}

}  // namespace pellix::render
