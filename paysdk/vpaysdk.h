/* The payment library's C interface: three operations, three records and the payment report callback.
 *
 * Records are little-endian byte blocks. Texts are UTF-16 (char16_t on every platform: wchar_t is 32 bits on
 * Linux), zero-terminated within their field; unused bytes are zero.
 *
 *   initialisation record, 268 bytes    payment request record, 3380 bytes   payment result record, 4380 bytes
 *     0    4  record size (268)           0    4  record size (3380)           0    4  record size (4380), by caller
 *     4  256  application key             4   80  order identifier             4    4  payment number (library)
 *   260    8  application number         84    4  amount in fen                8    4  error code, 0: order created
 *                                        88    8  order time, local seconds   12  256  zero
 *                                        96   80  account name               268 4096  payment text (the QR)
 *                                       176   80  product identifier        4364   16  zero
 *                                       256  800  application title
 *                                      1056 2324  zero
 *
 * The callback reports on the library's own thread: callback(payment number, status, 0). Status 20 means the order
 * was paid. The payment number is the one SDK360_Pay wrote into the result record, so a caller with several orders
 * knows which one a report is about. SDK360_UnInit stops that thread before it returns: no report comes after it.
 *
 * The payment provider is reached at host:port taken, in this order, from VPAY_SetProviderHost (called before
 * SDK360_Init), the environment variable VPAYSDK_PROVIDER_HOST, or the host built into the library.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  VPAY_INIT_RECORD_SIZE = 268,
  VPAY_REQUEST_RECORD_SIZE = 3380,
  VPAY_RESULT_RECORD_SIZE = 4380,
};

/* Error codes of the result record and of the return values. 1 to 4 are the provider's own refusals. */
enum {
  VPAY_OK = 0,
  VPAY_WRONG_APP_KEY = 1,
  VPAY_UNKNOWN_ORDER = 2,
  VPAY_ORDER_DIFFERS = 3,
  VPAY_ALREADY_PAID = 4,
  VPAY_PROVIDER_UNREACHABLE = 5, /* no reply, or one that could not be read */
  VPAY_NOT_INITIALISED = 6,
  VPAY_BAD_RECORD = 7, /* a record size that is not the one laid out, or a null pointer */
};

enum { VPAY_STATUS_PAID = 20 };

typedef void (*SDK360_Callback)(int32_t paymentNumber, int32_t status, int32_t reserved);

/* 0 on success; VPAY_BAD_RECORD for a malformed record. A second call while initialised keeps the first set-up. */
int SDK360_Init(const void* initRecord);
/* Registers the order with the provider and fills the result record; returns its error code. */
int SDK360_Pay(const void* requestRecord, void* resultRecord, SDK360_Callback callback);
void SDK360_UnInit(void);
/* "host:port" of the payment provider for the next SDK360_Init; 0 when taken, VPAY_BAD_RECORD when malformed. */
int VPAY_SetProviderHost(const char* hostPort);

#ifdef __cplusplus
}
#endif
