#pragma once

#include <memory>
#include <string>

#include "paysdk/vpaysdk.h"

namespace varonel {

// The payment library's entry points as the client calls them.
struct PayEntryPoints {
  int (*init)(const void* initRecord) = nullptr;
  int (*pay)(const void* requestRecord, void* resultRecord, SDK360_Callback callback) = nullptr;
  void (*uninit)() = nullptr;
  int (*setProviderHost)(const char* hostPort) = nullptr;  // may be missing from a library
};

inline constexpr const char* kPayLibraryFile = "libvpaysdk.so";

// The library file in a folder.
std::string PayLibraryPath(const std::string& programFolder);
// The client's own library folder: the folder of the running program, found through /proc (never the current
// folder); "" when it cannot be found.
std::string OwnLibraryFolder();

// The library loaded with dlopen from an absolute path. It stays loaded for the rest of the process: its report
// thread may be running code of it until SDK360_UnInit returns.
class PayLibrary {
 public:
  // nullptr with error set when the path is not absolute, the file cannot be loaded or an operation is missing.
  static std::unique_ptr<PayLibrary> Load(const std::string& path, std::string& error);
  const PayEntryPoints& entry() const { return m_entry; }

 private:
  PayEntryPoints m_entry;
};

}  // namespace varonel
