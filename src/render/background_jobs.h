#pragma once
// Work the canvas hands off so that a slow full redraw does not hold up the frame: the job gets an
// immutable document snapshot and gives back an image, which the canvas collects on a later frame.
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "render/render.h"

namespace pellix::render {

class BackgroundJobs {
 public:
  virtual ~BackgroundJobs() = default;
  // Hands the job over and returns at once. Only the newest job and the newest result are kept:
  // a job still waiting to start is replaced, an image nobody took is overwritten.
  virtual void post(std::function<Image()> job) = 0;
  // The image of a finished job, once; nullopt while it is still running or when none was posted.
  // A job that threw throws here, on the caller's thread.
  virtual std::optional<Image> take_finished() = 0;
};

// Runs jobs on one worker thread, started on the first post and joined on destruction (which
// therefore waits for a job already running).
class WorkerThreadJobs final : public BackgroundJobs {
 public:
  WorkerThreadJobs() = default;
  ~WorkerThreadJobs() override;
  WorkerThreadJobs(const WorkerThreadJobs&) = delete;
  WorkerThreadJobs& operator=(const WorkerThreadJobs&) = delete;

  void post(std::function<Image()> job) override;
  std::optional<Image> take_finished() override;

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<Image()> queued_;
  std::optional<Image> finished_;
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::thread worker_;  // last: it starts after the state it uses exists
};

// Runs the job inside the next take_finished(): where there are no threads, the work still leaves
// the frame that asked for it, and tests get the same order every time.
class DeferredJobs final : public BackgroundJobs {
 public:
  void post(std::function<Image()> job) override;
  std::optional<Image> take_finished() override;

 private:
  std::function<Image()> queued_;
};

// The runner this platform can use (background_jobs_host.cpp).
std::unique_ptr<BackgroundJobs> make_background_jobs();

}  // namespace pellix::render
