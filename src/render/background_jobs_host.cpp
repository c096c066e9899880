#include "render/background_jobs.h"

namespace pellix::render {

std::unique_ptr<BackgroundJobs> make_background_jobs() {
#ifdef __EMSCRIPTEN__
  // The page build is compiled without threads (a std::thread would fail to start there), so the
  // job runs at the next poll instead, still outside the frame that asked for it.
  return std::make_unique<DeferredJobs>();
#else
  return std::make_unique<WorkerThreadJobs>();
#endif
}

}  // namespace pellix::render
