/*
 * Loads the NVENC driver library and looks up its version query and instance-creation entry
 * points. It checks the driver's maximum API against the build's 12.2, then asks the driver to
 * fill a function list. Each step fails with its own message, and loader messages come from
 * dlerror, which is cleared before each dlopen or dlsym so that a stale message is not reported.
 * LibraryHandle closes the library on every return. Even when every step passes, open_nvenc
 * returns an error.
 */
#include "encode/nvenc_opener.hpp"

#include <dlfcn.h>
#include <fmt/format.h>

#include <array>
#include <memory>

namespace brivet {

namespace {

// Our own minimal declarations of the two entry points and of the function
// list: a version word, a reserved word, then pointers. The driver fills at
// most the list's real size; ours is larger, zero-filled.
using NvencStatus = int;
using GetMaxSupportedVersionFn = NvencStatus (*)(uint32_t* version);

struct NvencFunctionList {
    uint32_t version;
    uint32_t reserved;
    void* entries[512];
};
using CreateInstanceFn = NvencStatus (*)(NvencFunctionList* list);

// Major number in the low bits and minor from bit 24; for 12.2 that is 12 | (2 << 24).
constexpr uint32_t kApiVersion = kNvencApiMajor | (kNvencApiMinor << 24);
// A structure's version word adds the structure's own number at bit 16 and a fixed top nibble to
// the API version.
constexpr uint32_t struct_version(uint32_t ver) { return kApiVersion | (ver << 16) | (0x7u << 28); }

struct LibraryCloser {
    void operator()(void* handle) const { ::dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

std::string loader_error() {
    const char* e = ::dlerror();
    return e ? e : "unknown loader error";
}

}  // namespace

std::string nvenc_status_name(uint32_t status) {
    static constexpr std::array<const char*, 20> kNames = {
        "SUCCESS",           "NO_ENCODE_DEVICE", "UNSUPPORTED_DEVICE", "INVALID_ENCODERDEVICE",
        "INVALID_DEVICE",    "DEVICE_NOT_EXIST", "INVALID_PTR",        "INVALID_EVENT",
        "INVALID_PARAM",     "INVALID_CALL",     "OUT_OF_MEMORY",      "ENCODER_NOT_INITIALIZED",
        "UNSUPPORTED_PARAM", "LOCK_BUSY",        "NOT_ENOUGH_BUFFER",  "INVALID_VERSION",
        "MAP_FAILED",        "NEED_MORE_INPUT",  "ENCODER_BUSY",       "EVENT_NOT_REGISTERD",
    };
    // Code 0 gives SUCCESS, and any code from 20 upward gives GENERIC.
    return status < kNames.size() ? kNames[status] : "GENERIC";
}

uint32_t nvenc_function_list_version() { return struct_version(2); }

Result<void> open_nvenc(const std::string& library) {
    ::dlerror();
    LibraryHandle lib(::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!lib) {
        return fail(Error(loader_error())
                        .context(fmt::format("{} not found — is the NVIDIA driver installed?", kNvencLibrary)));
    }

    ::dlerror();
    auto get_max = reinterpret_cast<GetMaxSupportedVersionFn>(::dlsym(lib.get(), "NvEncodeAPIGetMaxSupportedVersion"));
    if (!get_max) return fail(Error(loader_error()).context("NvEncodeAPIGetMaxSupportedVersion missing"));
    uint32_t version = 0;
    if (NvencStatus st = get_max(&version); st != 0) {
        return failf("NvEncodeAPIGetMaxSupportedVersion failed: {}", nvenc_status_name(static_cast<uint32_t>(st)));
    }
    // The driver reports its maximum as major << 4 | minor, so 12.2 is 194. A driver reporting
    // 12.1 (193) or any 11.x is refused, and the message splits the word back into its two parts.
    if (version < ((kNvencApiMajor << 4) | kNvencApiMinor)) {
        return failf("driver supports NVENC API {}.{} but this build needs {}.{}", version >> 4, version & 0xF,
                     kNvencApiMajor, kNvencApiMinor);
    }

    ::dlerror();
    auto create = reinterpret_cast<CreateInstanceFn>(::dlsym(lib.get(), "NvEncodeAPICreateInstance"));
    if (!create) return fail(Error(loader_error()).context("NvEncodeAPICreateInstance missing"));
    // Heap-allocated because the 512 pointer slots make the structure about 4 KiB on a 64-bit
    // platform.
    auto functions = std::make_unique<NvencFunctionList>();
    *functions = NvencFunctionList{};
    // The version word must be set before the call; every other field stays zero.
    functions->version = nvenc_function_list_version();
    if (NvencStatus st = create(functions.get()); st != 0) {
        return failf("NvEncodeAPICreateInstance failed: {}", nvenc_status_name(static_cast<uint32_t>(st)));
    }
    return fail("NVENC encode sessions need a Direct3D 11 device, which this platform lacks");
}

}  // namespace brivet
