// Whether the code is built with AddressSanitizer: KVX_ADDRESS_SANITIZER
// is 1 then, else 0.  gcc says so with __SANITIZE_ADDRESS__; clang (14 and
// earlier) does not define that, and answers __has_feature instead.
#ifndef KVX_COMMON_ADDRESS_SANITIZER_H
#define KVX_COMMON_ADDRESS_SANITIZER_H

#if defined(__SANITIZE_ADDRESS__)
#define KVX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVX_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef KVX_ADDRESS_SANITIZER
#define KVX_ADDRESS_SANITIZER 0
#endif

#endif
