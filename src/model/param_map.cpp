/*
 * Connects the rows of kParamFields with the blocks and bytes of a group image, in both
 * directions. A ChannelField names its block through its place, channel and band; PlaceOfBlock and
 * FieldAt lead back from a block and an offset. The image versions of ReadCode and WriteCode find
 * the block and leave the bytes to the block versions.
 */
#include "model/param_map.h"

namespace model {

int ChannelField::block() const {
    switch (field->place) {
    case Place::Strip:
        return StripBlock(channel);
    case Place::Filter:
        return FilterBlock(channel);
    case Place::Limiter:
        return LimiterBlock(channel);
    case Place::Band:
        return BandBlock(channel, band);
    }
    return -1;
}

std::vector<ChannelField> FieldsOf(int channel) {
    std::vector<ChannelField> fields;
    for (const ParamField& f : kParamFields)
        if (f.place != Place::Band && f.ownedBy(channel))
            fields.push_back({&f, channel, -1});
    // The band loop is the outer one, so all fields of one band stay together.
    for (int b = 0; b < kBandCount; ++b)
        for (const ParamField& f : kParamFields)
            if (f.place == Place::Band && f.ownedBy(channel))
                fields.push_back({&f, channel, b});
    return fields;
}

std::optional<BlockPlace> PlaceOfBlock(int block) {
    const int channel = ChannelOfBlock(block);
    if (channel < 0)
        return std::nullopt;
    if (block == StripBlock(channel))
        return BlockPlace{channel, Place::Strip, -1};
    if (block == FilterBlock(channel))
        return BlockPlace{channel, Place::Filter, -1};
    // Main has no limiter fields, so its blocks are not tested against a limiter block.
    if (channel != Main && block == LimiterBlock(channel))
        return BlockPlace{channel, Place::Limiter, -1};
    // What remains is counted from the channel's first band block; an index of kBandCount or more
    // belongs to no band.
    const int band = block - BandBlock(channel, 0);
    if (band >= kBandCount)
        return std::nullopt;
    return BlockPlace{channel, Place::Band, band};
}

const ParamField* FieldAt(Place place, int offset) {
    for (const ParamField& f : kParamFields)
        if (f.place == place && f.covers(offset))
            return &f;
    return nullptr;
}

int ReadCode(const GroupImage& image, const ChannelField& f) {
    return ReadCode(image.block(f.block()), *f.field);
}

void WriteCode(GroupImage& image, const ChannelField& f, int code) {
    WriteCode(image.block(f.block()), *f.field, code);
}

int ReadCode(ConstParamBlock block, const ParamField& f) {
    return f.width == 2 ? Get16(block, f.offset) : block[static_cast<std::size_t>(f.offset)];
}

// The casts drop the high bits: 300 written to a one-byte field stores 44.
void WriteCode(ParamBlock block, const ParamField& f, int code) {
    if (f.width == 2)
        Set16(block, f.offset, static_cast<unsigned>(code));
    else
        block[static_cast<std::size_t>(f.offset)] = static_cast<std::uint8_t>(code);
}

} // namespace model
