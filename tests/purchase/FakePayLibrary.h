#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/purchase/PayLibrary.h"
#include "paysdk/PayRecords.h"

namespace varonel::test {

// A payment library in the test process: it records the records it was given and answers as the test says. One at
// a time (the entry points are plain functions).
struct FakePayLibrary {
  int initResult = 0;
  std::int32_t payError = 0;
  std::string payText = "http://pay.test/qr.php?token=t1";
  bool reportAtOnce = false;  // calls the callback inside SDK360_Pay, before it returns
  std::uint32_t nextNumber = 1;

  int inits = 0, uninits = 0;
  std::vector<pay::InitBytes> initRecords;
  std::vector<pay::RequestBytes> requests;
  SDK360_Callback callback = nullptr;

  FakePayLibrary() { current() = this; }
  ~FakePayLibrary() { current() = nullptr; }
  PayEntryPoints entry() const { return PayEntryPoints{&init, &pay, &uninit, nullptr}; }

  // The library reports payment `number` with `status`, as from its own thread.
  void report(std::uint32_t number, std::int32_t status) const {
    callback(static_cast<std::int32_t>(number), status, 0);
  }

 private:
  static FakePayLibrary*& current() {
    static FakePayLibrary* c = nullptr;
    return c;
  }
  static int init(const void* record) {
    FakePayLibrary& f = *current();
    ++f.inits;
    pay::InitBytes b;
    std::copy_n(static_cast<const std::uint8_t*>(record), b.size(), b.begin());
    f.initRecords.push_back(b);
    return f.initResult;
  }
  static int pay(const void* request, void* result, SDK360_Callback cb) {
    FakePayLibrary& f = *current();
    pay::RequestBytes b;
    std::copy_n(static_cast<const std::uint8_t*>(request), b.size(), b.begin());
    f.requests.push_back(b);
    f.callback = cb;
    const std::uint32_t number = f.payError == 0 ? f.nextNumber++ : 0;
    pay::FillResult(static_cast<std::uint8_t*>(result), pay::PayResult{number, f.payError, f.payText});
    if (f.reportAtOnce && f.payError == 0) cb(static_cast<std::int32_t>(number), 20, 0);
    return f.payError;
  }
  static void uninit() { ++current()->uninits; }
};

}  // namespace varonel::test
