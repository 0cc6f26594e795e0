#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The telnet side of a serial device server reached by RFC 2217: the options negotiated at
// the start (binary transmission both ways, RFC 856, and the COM port option, RFC 2217, which
// sets the gateway's port to 9600 baud, 8 data bits, no parity, 1 stop bit), the doubling of
// 0xFF in data (RFC 854), and the bytes the other side sends, taken apart into data and the
// answers its negotiation needs. Pure bytes in, bytes out: no socket, no Qt.
//
// Until binary transmission holds both ways, a CR in a frame would go out as CR NUL, and until
// the server has confirmed the four settings its port may still run at another speed or
// framing: no frame may go before the codec calls the line agreed.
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
inline constexpr std::uint8_t kParityOdd = 2;
inline constexpr std::uint8_t kParityEven = 3;
inline constexpr std::uint8_t kParityMark = 4;
inline constexpr std::uint8_t kParitySpace = 5;
inline constexpr std::uint8_t kStopOne = 1;
inline constexpr std::uint8_t kStopTwo = 2;
inline constexpr std::uint8_t kStopOneAndHalf = 3;

// The longest subnegotiation taken: the COM port option's are a few bytes, so anything
// longer is a server gone wrong, not one to buffer without end.
inline constexpr std::size_t kSubnegotiationLimit = 256;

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

// Where the negotiation stands. Agreed: binary both ways, the COM port option taken and each
// setting confirmed as asked. Refused: the server declined one of them, confirmed another
// value, or broke the protocol; refusal() says which.
enum class Verdict { Pending, Agreed, Refused };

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
    // The COM port settings the server confirmed until the line was agreed, in the order they
    // came.
    const std::vector<ComPortReply>& comPortReplies() const { return replies_; }

    // Once agreed, the line stays agreed; what the server says about its options later is
    // answered as ever but refuses nothing. A protocol error refuses at any time, and the
    // codec takes nothing more after it.
    Verdict verdict() const;
    // Why it was refused, as it follows "the gateway at HOST:PORT": "keeps its port at 19200
    // baud". Empty unless refused.
    const std::string& refusal() const { return refusal_; }
    // Whether the other side has sent any telnet command at all: a raw TCP port never does.
    bool heardTelnet() const { return heardTelnet_; }

private:
    struct Option {
        bool enabled = false;
        bool asked = false; // we asked for it and await the answer
    };
    enum class State { Data, Cr, Iac, Verb, Sb, SbIac, Broken };

    void take(std::uint8_t b, Decoded& out);
    void verb(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& reply);
    void subnegotiation();
    void appendSettings(std::vector<std::uint8_t>& out);
    void confirmed(const ComPortReply& reply);
    void refuse(std::string why);
    void checkAgreed();

    LineSettings line_;
    Option local_[256];  // what we do (WILL / WONT)
    Option remote_[256]; // what the server does (DO / DONT)
    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    std::vector<std::uint8_t> sb_;
    std::vector<ComPortReply> replies_;
    bool settingsSent_ = false;
    unsigned confirmedSettings_ = 0; // a bit for each of kSetBaudRate ... kSetStopSize
    bool agreed_ = false;
    bool heardTelnet_ = false;
    std::string refusal_;
};

// Whether bytes that came first on a raw TCP connection are a telnet server's opening
// negotiation (IAC followed by WILL, WONT, DO, DONT or SB), which no frame of the unit starts
// with: the gateway's port is telnet, where 0xFF in a frame is taken as a command.
bool LooksLikeTelnetOpening(std::span<const std::uint8_t> first);

} // namespace transport::telnet
