/*
 * A linear search of a constant table turns an errno into a DOS code, with zero answered before
 * the search and access denied as the fallback for an unlisted value.
 */
#include "platform/dos/dos_errors.h"

#include <cerrno>

#include "platform/dos/dos.h"

namespace platform::dos {

namespace {

struct ErrnoCode {
  int error;
  uint16_t code;
};

// These are defaults for callers that have not already handled the error: WriteFile reports ENOSPC
// as a short write with kOk, so that row serves calls such as a create.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kFileNotFound},    {ENOTDIR, kPathNotFound},    {ENAMETOOLONG, kPathNotFound},
    {ELOOP, kPathNotFound},     {EMFILE, kTooManyOpenFiles}, {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied},    {EPERM, kAccessDenied},      {EISDIR, kAccessDenied},
    {ENOTEMPTY, kAccessDenied}, {EBUSY, kAccessDenied},      {ETXTBSY, kAccessDenied},
    {ENOSPC, kAccessDenied},  // a full disk cannot take a new directory entry
    {EDQUOT, kAccessDenied},    {EROFS, kWriteProtect},      {EBADF, kInvalidHandle},
    {ENOMEM, kNotEnoughMemory}, {EXDEV, kNotSameDevice},     {EEXIST, kFileExists},
    {EINVAL, kInvalidFunction}, {ENOSYS, kInvalidFunction},  {EOPNOTSUPP, kInvalidFunction},
    {EIO, kGeneralFailure},
};

}  // namespace

uint16_t DosErrorFromErrno(int error) {
  if (error == 0) return kOk;
  // The first match wins, so a second row for the same errno would have no effect.
  for (const ErrnoCode& entry : kErrnoCodes) {
    if (entry.error == error) return entry.code;
  }
  // Whatever else the host refuses, DOS would call a refusal.
  return kAccessDenied;
}

}  // namespace platform::dos
