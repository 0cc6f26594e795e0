#include "link/telnet_codec.h"

#include <initializer_list>

namespace transport::telnet {

namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kNul = 0x00;

// The options we take on ourselves when asked, and the ones we let the server take. Echo is
// refused: the gateway would send our frames back to us.
bool WeDo(std::uint8_t option) {
    return option == kOptBinary || option == kOptComPort || option == kOptSuppressGoAhead;
}
bool ServerMayDo(std::uint8_t option) {
    return option == kOptBinary || option == kOptSuppressGoAhead;
}

// Bytes are appended one at a time: GCC 12 at -O2 warns falsely about inserting an
// initializer list into a vector that may be empty.
void Append(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes)
        out.push_back(b);
}

void Say(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option) {
    Append(out, {kIac, verb, option});
}

// A byte of data or of a subnegotiation's value: 0xFF is doubled.
void Put(std::vector<std::uint8_t>& out, std::uint8_t b) {
    out.push_back(b);
    if (b == kIac)
        out.push_back(kIac);
}

void ComPortSetting(std::vector<std::uint8_t>& out, std::uint8_t command,
                    std::span<const std::uint8_t> value) {
    Append(out, {kIac, kSb, kOptComPort, command});
    for (std::uint8_t b : value)
        Put(out, b);
    Append(out, {kIac, kSe});
}

} // namespace

Codec::Codec(LineSettings line) : line_(line) {}

std::vector<std::uint8_t> Codec::opening() {
    std::vector<std::uint8_t> out;
    Say(out, kWill, kOptBinary);
    local_[kOptBinary].asked = true;
    Say(out, kDo, kOptBinary);
    remote_[kOptBinary].asked = true;
    Say(out, kWill, kOptComPort);
    local_[kOptComPort].asked = true;
    return out;
}

void Codec::appendSettings(std::vector<std::uint8_t>& out) const {
    const std::uint8_t baud[] = {
        static_cast<std::uint8_t>(line_.baud >> 24), static_cast<std::uint8_t>(line_.baud >> 16),
        static_cast<std::uint8_t>(line_.baud >> 8), static_cast<std::uint8_t>(line_.baud)};
    ComPortSetting(out, kSetBaudRate, baud);
    ComPortSetting(out, kSetDataSize, std::span(&line_.dataBits, 1));
    ComPortSetting(out, kSetParity, std::span(&line_.parity, 1));
    ComPortSetting(out, kSetStopSize, std::span(&line_.stopBits, 1));
}

std::vector<std::uint8_t> Codec::encode(std::span<const std::uint8_t> data) const {
    std::vector<std::uint8_t> out;
    out.reserve(data.size() + 4);
    for (std::uint8_t b : data) {
        Put(out, b);
        if (b == kCr && !sendsBinary())
            out.push_back(kNul);
    }
    return out;
}

Codec::Decoded Codec::decode(std::span<const std::uint8_t> bytes) {
    Decoded out;
    out.data.reserve(bytes.size());
    for (std::uint8_t b : bytes)
        take(b, out);
    return out;
}

void Codec::take(std::uint8_t b, Decoded& out) {
    switch (state_) {
    case State::Cr:
        // Outside binary mode a bare CR comes as CR NUL; CR LF is CR LF.
        state_ = State::Data;
        if (b == kNul)
            return;
        [[fallthrough]];
    case State::Data:
        if (b == kIac) {
            state_ = State::Iac;
        } else {
            out.data.push_back(b);
            if (b == kCr && !receivesBinary())
                state_ = State::Cr;
        }
        return;
    case State::Iac:
        if (b == kIac) {
            out.data.push_back(kIac);
            state_ = State::Data;
        } else if (b >= kWill && b <= kDont) {
            verb_ = b;
            state_ = State::Verb;
        } else if (b == kSb) {
            sb_.clear();
            state_ = State::Sb;
        } else {
            state_ = State::Data; // NOP, GA and the other commands carry nothing for us
        }
        return;
    case State::Verb:
        state_ = State::Data;
        verb(verb_, b, out.reply);
        return;
    case State::Sb:
        if (b == kIac)
            state_ = State::SbIac;
        else
            sb_.push_back(b);
        return;
    case State::SbIac:
        if (b == kIac) {
            sb_.push_back(kIac);
            state_ = State::Sb;
            return;
        }
        subnegotiation();
        state_ = State::Data;
        if (b != kSe) {
            // A command where only SE may stand: the subnegotiation ended, the command is one.
            state_ = State::Iac;
            take(b, out);
        }
        return;
    }
}

void Codec::verb(std::uint8_t v, std::uint8_t option, std::vector<std::uint8_t>& reply) {
    switch (v) {
    case kWill: {
        Option& o = remote_[option];
        if (!ServerMayDo(option))
            Say(reply, kDont, option);
        else if (!o.enabled && !o.asked)
            Say(reply, kDo, option);
        o.enabled = ServerMayDo(option);
        o.asked = false;
        return;
    }
    case kWont: {
        Option& o = remote_[option];
        if (o.enabled)
            Say(reply, kDont, option);
        o.enabled = false;
        o.asked = false;
        return;
    }
    case kDo: {
        Option& o = local_[option];
        if (!WeDo(option)) {
            Say(reply, kWont, option);
            return;
        }
        const bool now = !o.enabled;
        if (now && !o.asked)
            Say(reply, kWill, option);
        o.enabled = true;
        o.asked = false;
        // The server takes the COM port option: the line's settings go to it.
        if (now && option == kOptComPort)
            appendSettings(reply);
        return;
    }
    case kDont: {
        Option& o = local_[option];
        if (o.enabled)
            Say(reply, kWont, option);
        o.enabled = false;
        o.asked = false;
        return;
    }
    default:
        return;
    }
}

void Codec::subnegotiation() {
    if (sb_.size() < 2 || sb_[0] != kOptComPort)
        return;
    const std::uint8_t command = sb_[1];
    if (command <= kServerReply || command > kServerReply + kSetStopSize)
        return;
    replies_.push_back({static_cast<std::uint8_t>(command - kServerReply),
                        std::vector<std::uint8_t>(sb_.begin() + 2, sb_.end())});
}

} // namespace transport::telnet
