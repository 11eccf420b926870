#pragma once
// A PROJ context that prints nothing and keeps the library's last error text.
// PROJ contexts and the objects made in them are used by one thread at a time.

#include <proj.h>

#include <memory>
#include <string>

namespace pointcloud::crs {

class ProjContext {
 public:
  ProjContext();
  ~ProjContext();
  ProjContext(const ProjContext&) = delete;
  ProjContext& operator=(const ProjContext&) = delete;

  PJ_CONTEXT* get() const { return ctx_; }

  // The last error the library logged (without the name of the failing call),
  // else the text of the context's error number.
  std::string take_error();

  // The context of the calling thread, for lookups that build no lasting object.
  static ProjContext& for_this_thread();

 private:
  static void log(void* self, int level, const char* message);

  PJ_CONTEXT* ctx_ = nullptr;
  std::string last_error_;
};

struct PjDeleter {
  void operator()(PJ* pj) const { proj_destroy(pj); }
};
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

}  // namespace pointcloud::crs
