#include "app/caption_fonts.h"

#if defined(TQ_CAPTION_FACES)

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <optional>

namespace captions {
namespace {

// The regional faces of the collection that the build cut copies of.
constexpr std::array<const char*, 5> kRegions = {"JP", "KR", "SC", "TC", "HK"};

// A face as fontconfig lists it.
struct Face {
    QByteArray file;
    QString family;
};

bool IsCopy(const QString& family) {
    return family.startsWith(QLatin1String("TQ710 Captions "));
}

// The region of a face the program carries a copy of; empty for any other face.
QString RegionOf(const Face& face) {
    if (face.file != QByteArrayLiteral(TQ_CJK_COLLECTION))
        return {};
    for (const char* region : kRegions)
        if (face.family == QLatin1String("Noto Sans CJK ") + QLatin1String(region))
            return QLatin1String(region);
    return {};
}

// The family the copy of a region goes by, registered with the font database the first
// time it is asked for; empty if it cannot be.
QString CopyFamily(const QString& region) {
    static QHash<QString, QString> registered;
    if (const auto it = registered.constFind(region); it != registered.constEnd())
        return *it;
    QString family;
    QFile file(QStringLiteral(":/caption_faces/captions-%1.otf").arg(region));
    if (file.open(QIODevice::ReadOnly)) {
        const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
        family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    registered.insert(region, family);
    return family;
}

// fontconfig's faces for a family, best first: the order Qt's font merging tries them in
// for a character the family lacks. Sorting reads fontconfig's cache, no font file.
class SortedFaces {
public:
    SortedFaces(const QString& family, const QFont& font) {
        FcPattern* pattern = FcPatternCreate();
        const QByteArray name = family.toUtf8();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(font.weight()));
        FcPatternAddInteger(pattern, FC_SLANT, font.italic() ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        set_ = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
        FcPatternDestroy(pattern);
    }
    ~SortedFaces() {
        if (set_ != nullptr)
            FcFontSetDestroy(set_);
    }
    SortedFaces(const SortedFaces&) = delete;
    SortedFaces& operator=(const SortedFaces&) = delete;

    std::optional<Face> best() const {
        if (set_ == nullptr || set_->nfont == 0)
            return std::nullopt;
        return FaceOf(set_->fonts[0]);
    }

    // Whether the best face has the character. From fontconfig's cache: Qt, asked about a
    // Chinese character, would open a face that has it.
    bool bestHas(uint c) const {
        FcCharSet* set = nullptr;
        return set_ != nullptr && set_->nfont > 0 &&
               FcPatternGetCharSet(set_->fonts[0], FC_CHARSET, 0, &set) == FcResultMatch &&
               FcCharSetHasChar(set, c);
    }
    bool bestHasAll(const QList<uint>& chars) const {
        return std::all_of(chars.begin(), chars.end(), [this](uint c) { return bestHas(c); });
    }

    // The first face that has the character; the copies are never the system's choice.
    std::optional<Face> firstWith(char32_t c) const {
        if (set_ == nullptr)
            return std::nullopt;
        for (int i = 0; i < set_->nfont; ++i) {
            FcCharSet* chars = nullptr;
            if (FcPatternGetCharSet(set_->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch ||
                !FcCharSetHasChar(chars, c))
                continue;
            Face face = FaceOf(set_->fonts[i]);
            if (!IsCopy(face.family))
                return face;
        }
        return std::nullopt;
    }

private:
    static Face FaceOf(FcPattern* font) {
        Face face;
        FcChar8* value = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &value) == FcResultMatch)
            face.file = reinterpret_cast<const char*>(value);
        if (FcPatternGetString(font, FC_FAMILY, 0, &value) == FcResultMatch)
            face.family = QString::fromUtf8(reinterpret_cast<const char*>(value));
        return face;
    }

    FcFontSet* set_ = nullptr;
};

QFont WithFamilies(const QFont& designed, const QStringList& families) {
    QFont f = designed;
    f.setFamilies(families);
    return f;
}

} // namespace

bool Carried() {
    return true;
}

QFont CaptionFont(const QFont& designed, const QString& text) {
    const QList<uint> chars = text.toUcs4();
    // A font that asks for a carried face by name (the search box's): the copy first, that
    // face behind it, when the face has every character, as fallbacks are other faces'.
    // Decided from fontconfig alone: asking Qt would open the face.
    {
        const QString asked = designed.family();
        const SortedFaces byName(asked, designed);
        const std::optional<Face> best = byName.best();
        if (best && best->family == asked && !RegionOf(*best).isEmpty()) {
            const QString copy = byName.bestHasAll(chars) ? CopyFamily(RegionOf(*best)) : QString();
            return copy.isEmpty() ? designed : WithFamilies(designed, {copy, asked});
        }
    }

    // The face Qt draws the designed font with, and only that face: the captions' Latin
    // letters and spaces come from it.
    const QString primary = QFontInfo(designed).family();
    const SortedFaces sorted(primary, designed);
    const std::optional<Face> best = sorted.best();

    // A designed font that resolves to a carried face (the desktop's own font in a Chinese,
    // Japanese or Korean locale): that face is open anyway, and the copy draws the same.
    if (const QString region = best ? RegionOf(*best) : QString(); !region.isEmpty()) {
        if (!sorted.bestHasAll(chars))
            return designed;
        const QString copy = CopyFamily(region);
        return copy.isEmpty() ? designed : WithFamilies(designed, {copy, primary});
    }

    // Otherwise every character the face lacks must fall back on one and the same carried
    // face, whose copy then comes right after the designed face.
    QString region;
    for (uint c : chars) {
        if (sorted.bestHas(c))
            continue;
        const std::optional<Face> fallback = sorted.firstWith(c);
        const QString r = fallback ? RegionOf(*fallback) : QString();
        if (r.isEmpty() || (!region.isEmpty() && r != region))
            return designed;
        region = r;
    }
    if (region.isEmpty())
        return designed;
    const QString copy = CopyFamily(region);
    return copy.isEmpty() ? designed : WithFamilies(designed, {primary, copy});
}

} // namespace captions

#else

namespace captions {

bool Carried() {
    return false;
}

QFont CaptionFont(const QFont& designed, const QString&) {
    return designed;
}

} // namespace captions

#endif
