#include "client/purchase/PayLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace varonel {

std::string PayLibraryPath(const std::string& programFolder) {
  return programFolder + "/" + kPayLibraryFile;
}

std::string OwnLibraryFolder() {
  char buf[PATH_MAX + 1] = {};
  const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return {};
  const std::string path(buf, static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

std::unique_ptr<PayLibrary> PayLibrary::Load(const std::string& path, std::string& error) {
  if (path.empty() || path[0] != '/') {
    error = "the payment library is loaded by absolute path only, not \"" + path + "\"";
    return nullptr;
  }
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    error = "cannot load " + path + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  auto lib = std::unique_ptr<PayLibrary>(new PayLibrary);
  PayEntryPoints& e = lib->m_entry;
  e.init = reinterpret_cast<decltype(e.init)>(::dlsym(handle, "SDK360_Init"));
  e.pay = reinterpret_cast<decltype(e.pay)>(::dlsym(handle, "SDK360_Pay"));
  e.uninit = reinterpret_cast<decltype(e.uninit)>(::dlsym(handle, "SDK360_UnInit"));
  e.setProviderHost = reinterpret_cast<decltype(e.setProviderHost)>(::dlsym(handle, "VPAY_SetProviderHost"));
  if (!e.init || !e.pay || !e.uninit) {
    ::dlclose(handle);
    error = path + " lacks SDK360_Init, SDK360_Pay or SDK360_UnInit";
    return nullptr;
  }
  return lib;
}

}  // namespace varonel
