// Serial device servers in the window: the "Link" menu that adds and removes them, where they
// stand in the port list, what is remembered across runs, and the dialog's checks.
#include "window_fixture.h"

#include "app/network_port_dialog.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>

using apptest::Window;
using apptest::WindowOptions;

namespace {

QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// A window listing one --port and the demo port, as the program lists them.
WindowOptions Listing() {
    WindowOptions o;
    o.ports = {QStringLiteral("/dev/pts/tq-test")};
    o.demoPort = QStringLiteral("/dev/pts/tq-demo");
    return o;
}

TEST(NetworkPorts, TheLinkMenuHoldsItsItemsAndQuit) {
    Window w;
    EXPECT_EQ(w->Link1->title(), QStringLiteral("Link"));
    const QList<QAction*> items = w->Link1->actions();
    // Fatal on a mismatch, because items[2] and items[3] are read below.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.mid(0, 2), (QList<QAction*>{w->AddNetworkPort1, w->RemoveNetworkPort1}));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3], w->Quit1);
    EXPECT_EQ(w->Quit1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(w->AddNetworkPort1->text(), QStringLiteral("Add network port\u2026"));
    EXPECT_EQ(w->RemoveNetworkPort1->text(), QStringLiteral("Remove network port"));
    EXPECT_FALSE(w->RemoveNetworkPort1->isEnabled()) << "no gateway is selected";
}

TEST(NetworkPorts, AGatewayIsListedBeforeDemoRememberedAndRemoved) {
    const QString gateway = QStringLiteral("rfc2217://127.0.0.1:7000");
    {
        Window w(Listing());
        EXPECT_EQ(Items(w->cbb_comport),
                  (QStringList{QStringLiteral("/dev/pts/tq-test"), QStringLiteral("DEMO")}));
        // One answer for each of the two triggers below: the first adds the gateway, the empty
        // string is the cancelled dialog.
        w.dialogs->networkPortAnswers = {gateway, QString()};
        w->AddNetworkPort1->trigger();
        EXPECT_EQ(Items(w->cbb_comport), (QStringList{QStringLiteral("/dev/pts/tq-test"), gateway,
                                                      QStringLiteral("DEMO")}));
        EXPECT_EQ(w->cbb_comport->currentText(), gateway) << "the new gateway is chosen";
        EXPECT_EQ(w->ChosenPort()->location, gateway);
        // Cancelled: nothing changes.
        w->AddNetworkPort1->trigger();
        EXPECT_EQ(w->cbb_comport->count(), 3);
    }
    {
        // The next run lists it again.
        Window w(Listing());
        // Fatal, since the steps below take index 1 to be the gateway.
        ASSERT_EQ(Items(w->cbb_comport), (QStringList{QStringLiteral("/dev/pts/tq-test"), gateway,
                                                      QStringLiteral("DEMO")}));
        // Remove works on a selected gateway only, and never while connected.
        w->cbb_comport->setCurrentIndex(0);
        w->UpdateLinkMenu();
        EXPECT_FALSE(w->RemoveNetworkPort1->isEnabled());
        w->cbb_comport->setCurrentIndex(1);
        w->UpdateLinkMenu();
        EXPECT_TRUE(w->RemoveNetworkPort1->isEnabled());
        apptest::OpenWithoutPort(*w.form);
        w->UpdateLinkMenu();
        EXPECT_FALSE(w->RemoveNetworkPort1->isEnabled());
        // Called directly, past the action's enabled state, so the refusal has to come from the
        // handler itself.
        w->RemoveNetworkPort1Click();
        EXPECT_EQ(w->cbb_comport->count(), 3) << "not while connected";
        w->Session->closeLink();
        w->UpdateLinkMenu();
        w->RemoveNetworkPort1->trigger();
        EXPECT_EQ(Items(w->cbb_comport),
                  (QStringList{QStringLiteral("/dev/pts/tq-test"), QStringLiteral("DEMO")}));
    }
    // A third window shows that the removal was remembered too, not just taken out of the second
    // window's list.
    Window again(Listing());
    EXPECT_EQ(again->cbb_comport->count(), 2) << "removed for good";
}

// A hand-edited settings file: what is no location is not listed, a gateway written two ways
// is listed once, and a --port given with "/" at its end is that same gateway.
TEST(NetworkPorts, TheRememberedGatewaysAreCheckedWhenRead) {
    {
        QSettings settings(QStringLiteral("tq710prm"), QStringLiteral("tq710prm"));
        settings.setValue(QStringLiteral("ports/network"),
                          QStringList{QStringLiteral("tcp://127.0.0.1"), QStringLiteral("foo"),
                                      QStringLiteral("tcp://127.0.0.1:47101"),
                                      QStringLiteral("tcp://127.0.0.1:47101/"),
                                      QStringLiteral("rfc2217://[::1]:7000")});
    }
    WindowOptions o = Listing();
    o.ports << QStringLiteral("rfc2217://[::1]:7000/");
    {
        Window w(o);
        EXPECT_EQ(
            Items(w->cbb_comport),
            (QStringList{QStringLiteral("/dev/pts/tq-test"), QStringLiteral("rfc2217://[::1]:7000"),
                         QStringLiteral("tcp://127.0.0.1:47101"), QStringLiteral("DEMO")}));
        // Added again in another form, it is still the one gateway.
        w.dialogs->networkPortAnswers = {QStringLiteral("tcp://127.0.0.1:47101")};
        w->AddNetworkPort1->trigger();
        EXPECT_EQ(w->cbb_comport->count(), 4);
    }
    QSettings(QStringLiteral("tq710prm"), QStringLiteral("tq710prm"))
        .remove(QStringLiteral("ports/network"));
}

// Gateways differ at the end of their location, which the narrow box cuts off: the open list
// shows each item whole, and each item's tooltip holds its whole location.
TEST(NetworkPorts, TheOpenListShowsEveryLocationWholeAndTheBoxKeepsItsSize) {
    WindowOptions o;
    o.ports = {QStringLiteral("tcp://[::1]:47101"), QStringLiteral("tcp://[::1]:47102"),
               QStringLiteral("rfc2217://gateway-in-the-rack.example.local:47103")};
    Window w(o);
    QComboBox* list = w->cbb_comport;
    const QRect box = list->geometry();
    ASSERT_EQ(list->count(), 3);
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->itemData(i, Qt::ToolTipRole).toString(), o.ports[i]);

    w->show();
    // Some styles widen the open list to its items by themselves, others never do.
    for (const char* name : {"Windows", "Fusion"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<QStyle> style(QStyleFactory::create(QLatin1String(name)));
        ASSERT_TRUE(style);
        list->setStyle(style.get());
        list->showPopup();
        ASSERT_TRUE(list->view()->isVisible());
        const QFontMetrics metrics(list->view()->font());
        for (int i = 0; i < list->count(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(list->view()->viewport()->width(), metrics.horizontalAdvance(o.ports[i]))
                << "the item is shown whole";
        }
        list->hidePopup();
        list->setStyle(nullptr);
    }
    list->hidePopup();
    EXPECT_EQ(list->geometry(), box) << "the closed box keeps its place and size";
    EXPECT_EQ(box.size(), QSize(78, 22));
}

TEST(NetworkPorts, TheDialogRefusesWhatDoesNotParseAndBracketsIpv6) {
    struct Case {
        const char* host;
        const char* port;
        int kind;
        const char* location; // nullptr: refused
        const char* why;
    };
    // Blanks around host and port are dropped, and "::1" gains brackets so that its colons stay
    // apart from the one before the port. Ports 0 and 70000 lie just below and well above the
    // range, while an empty port has a message of its own.
    const Case cases[] = {
        {"127.0.0.1", "4001", 0, "tcp://127.0.0.1:4001", ""},
        {"::1", "2217", 1, "rfc2217://[::1]:2217", ""},
        {" gateway.local ", " 7000 ", 1, "rfc2217://gateway.local:7000", ""},
        {"127.0.0.1", "0", 0, nullptr, "the port must be 1 to 65535"},
        {"127.0.0.1", "70000", 1, nullptr, "the port must be 1 to 65535"},
        {"127.0.0.1", "", 0, nullptr, "no port"},
        {"", "4001", 0, nullptr, "no host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // A new dialog for each case starts with the result Rejected, so Accepted can come only
        // from this case's accept().
        NetworkPortDialog d;
        d.edt_host->setText(QLatin1String(c.host));
        d.edt_port->setText(QLatin1String(c.port));
        d.cbb_kind->setCurrentIndex(c.kind);
        d.accept();
        EXPECT_EQ(d.result() == QDialog::Accepted, c.location != nullptr);
        if (c.location) {
            EXPECT_EQ(d.location(), QLatin1String(c.location));
            // The dialog is never shown, so isVisible() would be false either way; isHidden()
            // tells whether the label itself was hidden.
            EXPECT_TRUE(d.lbl_error->isHidden());
        } else {
            EXPECT_FALSE(d.lbl_error->isHidden());
            EXPECT_TRUE(d.lbl_error->text().contains(QLatin1String(c.why)))
                << d.lbl_error->text().toStdString();
            EXPECT_TRUE(d.lbl_error->text().contains(
                QStringLiteral("tcp://HOST:PORT or rfc2217://HOST:PORT")));
        }
    }
}

// A refusal's message gets room of its own below the fields: none of them shrinks, and the
// message is shown whole.
TEST(NetworkPorts, TheDialogMakesRoomForItsMessage) {
    NetworkPortDialog d;
    d.show();
    QApplication::processEvents();
    const QList<QWidget*> fields{d.edt_host, d.edt_port, d.cbb_kind};
    QList<int> heights;
    for (QWidget* f : fields)
        heights << f->height();
    d.edt_host->setText(QStringLiteral("a-gateway-with-a-long-name.example.local"));
    d.edt_port->setText(QStringLiteral("seventy"));
    d.accept();
    QApplication::processEvents();
    ASSERT_TRUE(d.isVisible()) << "refused";
    ASSERT_FALSE(d.lbl_error->isHidden());
    for (int i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i]->height(), heights[i]) << fields[i]->objectName().toStdString();
    const QRect message = d.lbl_error->geometry();
    EXPECT_GE(message.height(), d.lbl_error->heightForWidth(message.width()))
        << "the whole text fits: " << d.lbl_error->text().toStdString();
    EXPECT_GE(message.top(), d.cbb_kind->geometry().bottom()) << "below the fields";
    EXPECT_TRUE(d.rect().contains(message));
}

// A whole location pasted into Host is taken apart: the scheme picks the kind, the host and
// the port go to their fields.
TEST(NetworkPorts, TheDialogTakesAPastedLocationApart) {
    struct Case {
        const char* pasted;
        int kindBefore;
        const char* host;
        const char* port;
        int kind;
        const char* location;
    };
    const Case cases[] = {
        {"tcp://127.0.0.1:47104", 1, "127.0.0.1", "47104", 0, "tcp://127.0.0.1:47104"},
        {" rfc2217://[::1]:2217/ ", 0, "::1", "2217", 1, "rfc2217://[::1]:2217"},
        {"gateway.local:4001", 1, "gateway.local", "4001", 1, "rfc2217://gateway.local:4001"},
        {"[::1]:47101", 0, "::1", "47101", 0, "tcp://[::1]:47101"},
        {"::1", 0, "::1", "", 0, nullptr}, // a host alone stays as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        NetworkPortDialog d;
        d.cbb_kind->setCurrentIndex(c.kindBefore);
        QGuiApplication::clipboard()->setText(QLatin1String(c.pasted));
        d.edt_host->paste();
        EXPECT_EQ(d.edt_host->text(), QLatin1String(c.host));
        EXPECT_EQ(d.edt_port->text(), QLatin1String(c.port));
        EXPECT_EQ(d.cbb_kind->currentIndex(), c.kind);
        d.accept();
        EXPECT_EQ(d.result() == QDialog::Accepted, c.location != nullptr);
        if (c.location) {
            EXPECT_EQ(d.location(), QLatin1String(c.location));
        }
    }
    // One that does not parse stays whole and is judged as it was given.
    NetworkPortDialog d;
    d.edt_host->setText(QStringLiteral("tcp://127.0.0.1"));
    d.accept();
    EXPECT_TRUE(d.lbl_error->text().startsWith(QStringLiteral("\"tcp://127.0.0.1\": no port")))
        << d.lbl_error->text().toStdString();
}

} // namespace
