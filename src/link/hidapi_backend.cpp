#include "link/hidapi_backend.h"

#include <hidapi.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>

namespace transport {

namespace {

// The longest wait of one read, so that the reader thread notices a stop soon.
constexpr int kMaxReadWaitMs = 100;

// hidapi's strings are wide (UTF-32 on Linux); the rest of the program speaks UTF-8.
std::string Utf8(const wchar_t* text) {
    std::string out;
    if (!text)
        return out;
    for (; *text; ++text) {
        const auto c = static_cast<std::uint32_t>(*text);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The reason of the call that just failed: hidapi's words, and the system's error number,
// taken before anything else can change it.
HidError LastError(hid_device* dev, const char* fallback) {
    const int code = errno;
    HidError e;
    e.code = code;
    e.text = Utf8(hid_error(dev));
    if (e.text.empty())
        e.text = fallback;
    return e;
}

class HidapiConnection : public HidConnection {
public:
    explicit HidapiConnection(hid_device* dev) : dev_(dev) {}
    ~HidapiConnection() override { hid_close(dev_); }
    HidapiConnection(const HidapiConnection&) = delete;
    HidapiConnection& operator=(const HidapiConnection&) = delete;

    bool write(std::span<const std::uint8_t> report, HidError& error) override {
        errno = 0;
        const int n = hid_write(dev_, report.data(), report.size());
        if (n < 0) {
            error = LastError(dev_, "write failed");
            return false;
        }
        return true;
    }

    int read(std::span<std::uint8_t> into, int timeoutMs, HidError& error) override {
        errno = 0;
        const int n = hid_read_timeout(dev_, into.data(), into.size(),
                                       std::clamp(timeoutMs, 0, kMaxReadWaitMs));
        if (n < 0)
            error = LastError(dev_, "read failed");
        return n;
    }

private:
    hid_device* dev_;
};

// Every HID device hidapi finds now.
std::vector<HidDeviceInfo> EnumerateAll() {
    std::vector<HidDeviceInfo> found;
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* d = list; d; d = d->next) {
        HidDeviceInfo info;
        info.path = d->path ? d->path : "";
        info.product = Utf8(d->product_string);
        info.serial = Utf8(d->serial_number);
        info.vendorId = d->vendor_id;
        info.productId = d->product_id;
        found.push_back(std::move(info));
    }
    hid_free_enumeration(list);
    return found;
}

} // namespace

// hidapi is initialised once for the program and left to the system at exit: a backend may
// go before the connections it opened.
HidapiBackend::HidapiBackend() {
    hid_init();
}

std::vector<HidDeviceInfo> HidapiBackend::enumerate() {
    // The window asks once a second, and hid_enumerate walks sysfs through udev and reads the
    // attributes of every device. One directory read tells whether anything changed since.
    return listing_.take(ReadHidrawNodes(kHidrawClassDir), &EnumerateAll);
}

std::unique_ptr<HidConnection> HidapiBackend::open(const HidDeviceInfo& info, HidError& error) {
    errno = 0;
    hid_device* dev = hid_open_path(info.path.c_str());
    if (!dev) {
        error = LastError(nullptr, "cannot open the device");
        return nullptr;
    }
    return std::make_unique<HidapiConnection>(dev);
}

} // namespace transport
