// The window's Chinese captions, pixel for pixel as the pictures in tests/data/cjk_captions
// show them: the search box's text and its Cancel button, the fullwidth colon of "Load：",
// and the USB label with each of its three texts. The pictures were taken with the system's
// Noto Sans CJK collection (fonts-noto-cjk on Debian 12), offscreen, Fusion, ratio 1; how
// the program gets at the glyphs may change, what they look like may not.
//
// TQ_WRITE_CAPTION_PICTURES=DIR writes the pictures to DIR instead of comparing them.
#include "window_fixture.h"

#include "app/caption_fonts.h"
#include "usbsim/fake_hid_backend.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using apptest::Window;
using apptest::WindowOptions;

struct Caption {
    QString picture; // file name under tests/data/cjk_captions
    QImage image;
};

QImage Picture(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The pixels that differ, or -1 when the sizes do.
long long DifferingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return -1;
    long long n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

WindowOptions WithUsb(std::shared_ptr<usbsim::FakeHidBackend> usb) {
    WindowOptions o;
    o.timing = Timing{}.scaled(0.1);
    o.timing.hidPoll = 600000; // polled by the test
    o.hid = std::move(usb);
    return o;
}

// Every caption as the window draws it; the USB label's later texts come from a device
// plugged in and pulled out again, as the program sets them.
std::vector<Caption> Captions(Window& w, usbsim::FakeHidBackend& usb) {
    std::vector<Caption> captions;
    captions.push_back({QStringLiteral("lbl1.png"), Picture(w->lbl1)});
    captions.push_back({QStringLiteral("lbl37.png"), Picture(w->lbl37)});
    captions.push_back({QStringLiteral("btn_searchid.png"), Picture(w->btn_searchid)});
    captions.push_back({QStringLiteral("lbl_usbhid.png"), Picture(w->lbl_usbhid)});
    usb.plug();
    w->hidctlPoll();
    captions.push_back({QStringLiteral("lbl_usbhid_arrival.png"), Picture(w->lbl_usbhid)});
    usb.unplug();
    w->hidctlPoll();
    captions.push_back({QStringLiteral("lbl_usbhid_removal.png"), Picture(w->lbl_usbhid)});
    return captions;
}

std::vector<Caption> Captions() {
    auto usb = std::make_shared<usbsim::FakeHidBackend>();
    usb->unplug();
    Window w(WithUsb(usb));
    return Captions(w, *usb);
}

// The CJK font files this process has mapped (FreeType maps a face's whole file).
std::vector<std::string> MappedCjkFonts() {
    std::vector<std::string> files;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto path = line.find('/');
        if (path != std::string::npos && line.find("CJK", path) != std::string::npos &&
            std::find(files.begin(), files.end(), line.substr(path)) == files.end())
            files.push_back(line.substr(path));
    }
    return files;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s.append(l).append("\n");
    return s;
}

// In a Chinese, Japanese or Korean locale fontconfig gives the captions that region's face
// (and the whole window the CJK face): the pictures are of the look everywhere else.
bool CjkLocale() {
    const QLocale::Language l = QLocale::system().language();
    return l == QLocale::Chinese || l == QLocale::Japanese || l == QLocale::Korean;
}

TEST(CjkCaptions, EachCaptionLooksAsInItsPicture) {
    if (CjkLocale())
        GTEST_SKIP() << "the pictures are of a locale other than Chinese, Japanese or Korean";
    const std::vector<Caption> captions = Captions();
    const QByteArray writeTo = qgetenv("TQ_WRITE_CAPTION_PICTURES");
    if (!writeTo.isEmpty()) {
        const QDir dir(QString::fromLocal8Bit(writeTo));
        for (const Caption& c : captions)
            ASSERT_TRUE(c.image.save(dir.filePath(c.picture), "PNG"));
        GTEST_SKIP() << "pictures written to " << writeTo.constData() << ", not compared";
    }
    const QDir data(QStringLiteral(TQ_TEST_DATA_DIR "/cjk_captions"));
    for (const Caption& c : captions) {
        SCOPED_TRACE(c.picture.toStdString());
        QImage expected;
        ASSERT_TRUE(expected.load(data.filePath(c.picture), "PNG"));
        expected = expected.convertToFormat(QImage::Format_ARGB32);
        const long long differing = DifferingPixels(c.image, expected);
        if (differing != 0) {
            const QString actual = QDir::temp().filePath(QStringLiteral("actual-") + c.picture);
            c.image.save(actual, "PNG");
            ADD_FAILURE() << (differing < 0
                                  ? std::string("size ") + std::to_string(c.image.width()) + "x" +
                                        std::to_string(c.image.height()) + ", the picture's " +
                                        std::to_string(expected.width()) + "x" +
                                        std::to_string(expected.height())
                                  : std::to_string(differing) + " pixels differ")
                          << "; drawn now: " << actual.toStdString();
        }
    }
}

// The captions take their glyphs from the copies the program carries: neither the window
// shown nor the search box nor any text of the USB label opens the system's collection.
TEST(CjkCaptions, NoCaptionOpensTheSystemCollection) {
    if (!captions::Carried())
        GTEST_SKIP() << "this build carries no caption faces";
    if (CjkLocale())
        GTEST_SKIP() << "in this locale the whole window draws on the CJK collection";
    if (!MappedCjkFonts().empty())
        GTEST_SKIP() << "an earlier test of this process opened a CJK font:\n"
                     << Joined(MappedCjkFonts());
    auto usb = std::make_shared<usbsim::FakeHidBackend>();
    usb->unplug();
    Window w(WithUsb(usb));
    w->show();
    w->rzgrpbx_searchID->show();
    w->rzgrpbx_searchID->raise();
    (void)w->grab();
    (void)Captions(w, *usb);
    EXPECT_TRUE(MappedCjkFonts().empty()) << Joined(MappedCjkFonts());
}

// A caption without CJK characters keeps the font it was designed with.
TEST(CjkCaptions, ALatinCaptionKeepsItsFont) {
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(13);
    const QFont f = captions::CaptionFont(arial, QStringLiteral("Connect"));
    EXPECT_EQ(f.families(), arial.families());
    EXPECT_EQ(f, arial);
}

} // namespace
