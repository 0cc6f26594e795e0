#include "link/telnet_codec.h"

#include <initializer_list>
#include <string_view>
#include <utility>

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

// Pieces appended one by one, for the same reason: GCC 12 warns falsely about chained
// additions of std::string.
std::string Text(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view p : pieces)
        out.append(p);
    return out;
}

std::string ParityText(std::uint8_t parity) {
    switch (parity) {
    case kParityNone:
        return "no parity";
    case kParityOdd:
        return "odd parity";
    case kParityEven:
        return "even parity";
    case kParityMark:
        return "mark parity";
    case kParitySpace:
        return "space parity";
    default:
        return Text({"unknown parity ", std::to_string(parity)});
    }
}

std::string StopText(std::uint8_t stop) {
    switch (stop) {
    case kStopOne:
        return "1 stop bit";
    case kStopTwo:
        return "2 stop bits";
    case kStopOneAndHalf:
        return "1.5 stop bits";
    default:
        return Text({"unknown stop size ", std::to_string(stop)});
    }
}

const char* SettingName(std::uint8_t command) {
    switch (command) {
    case kSetBaudRate:
        return "baud rate";
    case kSetDataSize:
        return "data size";
    case kSetParity:
        return "parity";
    default:
        return "stop size";
    }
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

void Codec::appendSettings(std::vector<std::uint8_t>& out) {
    // Confirmations count from here on: one sent before could only tell the old settings.
    settingsSent_ = true;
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

Verdict Codec::verdict() const {
    if (!refusal_.empty())
        return Verdict::Refused;
    return agreed_ ? Verdict::Agreed : Verdict::Pending;
}

void Codec::refuse(std::string why) {
    if (refusal_.empty())
        refusal_ = std::move(why);
}

void Codec::checkAgreed() {
    constexpr unsigned kAllSettings =
        (1u << kSetBaudRate) | (1u << kSetDataSize) | (1u << kSetParity) | (1u << kSetStopSize);
    if (refusal_.empty() && sendsBinary() && receivesBinary() && local_[kOptComPort].enabled &&
        confirmedSettings_ == kAllSettings)
        agreed_ = true;
}

void Codec::take(std::uint8_t b, Decoded& out) {
    switch (state_) {
    case State::Broken:
        return;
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
            heardTelnet_ = true;
        } else if (b == kSb) {
            sb_.clear();
            state_ = State::Sb;
            heardTelnet_ = true;
        } else {
            state_ = State::Data; // NOP, GA and the other commands carry nothing for us
        }
        return;
    case State::Verb:
        state_ = State::Data;
        verb(verb_, b, out.reply);
        return;
    case State::Sb:
    case State::SbIac:
        if (state_ == State::Sb && b == kIac) {
            state_ = State::SbIac;
            return;
        }
        if (state_ == State::Sb || b == kIac) {
            if (sb_.size() == kSubnegotiationLimit) {
                refuse(Text({"sends a subnegotiation longer than ",
                             std::to_string(kSubnegotiationLimit), " bytes"}));
                sb_.clear();
                state_ = State::Broken;
                return;
            }
            sb_.push_back(b);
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
    // Before the line is agreed, declining binary either way or the COM port option leaves
    // nothing to agree on.
    if (!agreed_ && option == kOptBinary && (v == kWont || v == kDont))
        refuse("refuses binary transmission");
    if (!agreed_ && option == kOptComPort && v == kDont)
        refuse("does not offer the COM port option");
    switch (v) {
    case kWill: {
        Option& o = remote_[option];
        if (!ServerMayDo(option))
            Say(reply, kDont, option);
        else if (!o.enabled && !o.asked)
            Say(reply, kDo, option);
        o.enabled = ServerMayDo(option);
        o.asked = false;
        checkAgreed();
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
        checkAgreed();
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
    // Kept until the line is agreed; a server repeating itself after that is not kept without
    // end.
    if (agreed_ || command <= kServerReply || command > kServerReply + kSetStopSize)
        return;
    replies_.push_back({static_cast<std::uint8_t>(command - kServerReply),
                        std::vector<std::uint8_t>(sb_.begin() + 2, sb_.end())});
    confirmed(replies_.back());
}

// A confirmation of another value is the server keeping its port as it was: the unit would
// not understand a byte of it.
void Codec::confirmed(const ComPortReply& r) {
    if (!settingsSent_)
        return;
    const std::size_t size = r.command == kSetBaudRate ? 4 : 1;
    if (r.value.size() != size) {
        refuse(
            Text({"confirms its ", SettingName(r.command), " in ", std::to_string(r.value.size()),
                  r.value.size() == 1 ? " byte" : " bytes", " instead of ", std::to_string(size)}));
        return;
    }
    switch (r.command) {
    case kSetBaudRate: {
        std::uint32_t baud = 0;
        for (std::uint8_t b : r.value)
            baud = (baud << 8) | b;
        if (baud != line_.baud)
            refuse(Text({"keeps its port at ", std::to_string(baud), " baud"}));
        break;
    }
    case kSetDataSize:
        if (r.value[0] != line_.dataBits)
            refuse(Text({"keeps its port at ", std::to_string(r.value[0]), " data bits"}));
        break;
    case kSetParity:
        if (r.value[0] != line_.parity)
            refuse(Text({"keeps its port at ", ParityText(r.value[0])}));
        break;
    default:
        if (r.value[0] != line_.stopBits)
            refuse(Text({"keeps its port at ", StopText(r.value[0])}));
        break;
    }
    confirmedSettings_ |= 1u << r.command;
    checkAgreed();
}

bool LooksLikeTelnetOpening(std::span<const std::uint8_t> first) {
    return first.size() >= 2 && first[0] == kIac &&
           ((first[1] >= kWill && first[1] <= kDont) || first[1] == kSb);
}

} // namespace transport::telnet
