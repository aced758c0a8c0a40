/* A stand-in for the NVIDIA driver's encode library: the two entry points,
 * with the answers taken from environment variables so one build serves every
 * case. FAKE_NVENC_VERSION: the version word (default 0xC2);
 * FAKE_NVENC_VERSION_STATUS / FAKE_NVENC_CREATE_STATUS: the returned status
 * (default 0). Built without FAKE_NVENC_NO_CREATE it also exports
 * NvEncodeAPICreateInstance, which checks the list's version word. */
#include <stdint.h>
#include <stdlib.h>

static unsigned long env_number(const char* name, unsigned long fallback) {
    const char* v = getenv(name);
    return v ? strtoul(v, NULL, 0) : fallback;
}

__attribute__((visibility("default"))) int NvEncodeAPIGetMaxSupportedVersion(uint32_t* version) {
    *version = (uint32_t)env_number("FAKE_NVENC_VERSION", 0xC2);
    return (int)env_number("FAKE_NVENC_VERSION_STATUS", 0);
}

#ifndef FAKE_NVENC_NO_CREATE
__attribute__((visibility("default"))) int NvEncodeAPICreateInstance(uint32_t* list) {
    /* 12.2's NV_ENCODE_API_FUNCTION_LIST_VER */
    if (list[0] != (12u | (2u << 24) | (2u << 16) | (7u << 28))) return 15; /* INVALID_VERSION */
    return (int)env_number("FAKE_NVENC_CREATE_STATUS", 0);
}
#endif
