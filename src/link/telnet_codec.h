#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The telnet side of a serial device server reached by RFC 2217: the options negotiated at
// the start (binary transmission both ways, RFC 856, and the COM port option, RFC 2217, which
// sets the gateway's port to 9600 baud, 8 data bits, no parity, 1 stop bit), the doubling of
// 0xFF in data (RFC 854), and the bytes the other side sends, taken apart into data and the
// answers its negotiation needs. Pure bytes in, bytes out: no socket, no Qt.
namespace transport::telnet {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kOptBinary = 0;
inline constexpr std::uint8_t kOptEcho = 1;
inline constexpr std::uint8_t kOptSuppressGoAhead = 3;
inline constexpr std::uint8_t kOptComPort = 44;

// COM port option commands from the client; the server answers each with the command + 100.
inline constexpr std::uint8_t kSetBaudRate = 1;
inline constexpr std::uint8_t kSetDataSize = 2;
inline constexpr std::uint8_t kSetParity = 3;
inline constexpr std::uint8_t kSetStopSize = 4;
inline constexpr std::uint8_t kServerReply = 100;
inline constexpr std::uint8_t kParityNone = 1;
inline constexpr std::uint8_t kStopOne = 1;

// The line the unit speaks.
struct LineSettings {
    std::uint32_t baud = 9600;
    std::uint8_t dataBits = 8;
    std::uint8_t parity = kParityNone;
    std::uint8_t stopBits = kStopOne;
};

// One COM port option setting as the server confirmed it.
struct ComPortReply {
    std::uint8_t command = 0; // kSetBaudRate ... kSetStopSize
    std::vector<std::uint8_t> value;
};

class Codec {
public:
    explicit Codec(LineSettings line = {});

    // What the client sends first: WILL and DO binary transmission, WILL the COM port option.
    // The four settings of the line follow once the server agrees to the COM port option.
    std::vector<std::uint8_t> opening();

    // Data for the other side: 0xFF doubled; a CR is followed by NUL until the other side
    // takes binary data from us.
    std::vector<std::uint8_t> encode(std::span<const std::uint8_t> data) const;

    struct Decoded {
        std::vector<std::uint8_t> data;  // the serial line's bytes
        std::vector<std::uint8_t> reply; // negotiation answers to send back at once
    };
    // Bytes as they arrive, in pieces of any size: a command or a subnegotiation cut between
    // two pieces is completed by the next.
    Decoded decode(std::span<const std::uint8_t> bytes);

    // Binary transmission as agreed: from us to the server, and from the server to us.
    bool sendsBinary() const { return local_[kOptBinary].enabled; }
    bool receivesBinary() const { return remote_[kOptBinary].enabled; }
    // The COM port settings the server confirmed, in the order they came.
    const std::vector<ComPortReply>& comPortReplies() const { return replies_; }

private:
    struct Option {
        bool enabled = false;
        bool asked = false; // we asked for it and await the answer
    };
    enum class State { Data, Cr, Iac, Verb, Sb, SbIac };

    void take(std::uint8_t b, Decoded& out);
    void verb(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& reply);
    void subnegotiation();
    void appendSettings(std::vector<std::uint8_t>& out) const;

    LineSettings line_;
    Option local_[256];  // what we do (WILL / WONT)
    Option remote_[256]; // what the server does (DO / DONT)
    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    std::vector<std::uint8_t> sb_;
    std::vector<ComPortReply> replies_;
};

} // namespace transport::telnet
