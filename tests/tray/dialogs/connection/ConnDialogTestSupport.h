#pragma once

#include "platform/cordata/DSConnectionConfig.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordoc/AutoTempFile.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/SecureString.h"
#include "sync/core/Time.h"
#include "sync/definitions/DataSourceDefinition.h"
#include "sync/hosted/UserCredentials.h"
#include "tray/core/DataSourceItem.h"
#include "tray/dialogs/connection/DataSourceConnActions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CorTest {

// The texts of the box's buttons that carry a picture; the style under test must give a plain box's
// Save button one (so that the check can fail), as the desktop themes do.
inline std::vector<std::string> ButtonsWithIcons(const QDialogButtonBox *box)
{
    const QDialogButtonBox plain(QDialogButtonBox::Save);
    EXPECT_FALSE(plain.button(QDialogButtonBox::Save)->icon().isNull()) << "the style gives no button a picture";
    std::vector<std::string> withIcons;
    for (const QAbstractButton *button : box->buttons()) {
        if (!button->icon().isNull())
            withIcons.push_back(button->text().toStdString());
    }
    return withIcons;
}

// The classes the connection tests name: "conntest-server" signs in with credentials (its
// integrated value is "sspi", as SQL Server's), "conntest-kerberos" with the integrated value
// "kerberos", "conntest-file" reads a file.
inline void RegisterConnTestClasses()
{
    const auto factory = [](int connectionType) {
        return [connectionType](RefCntPtr<const DataSource> dataSource,
                   std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name) {
            RefCntPtr<DSConnectionConfig> config(new DSConnectionConfig(dataSource, infoProvider, name));
            config->SetConnectionType(connectionType);
            return config;
        };
    };
    DSConnectionConfig::sConnectionConfigFactory.Register(
        TString(u"conntest-server"), factory(DSConnectionConfig::ConnectionTypeServer));
    DSConnectionConfig::sConnectionConfigFactory.Register(
        TString(u"conntest-kerberos"), factory(DSConnectionConfig::ConnectionTypeServer));
    DSConnectionConfig::sConnectionConfigFactory.Register(
        TString(u"conntest-file"), factory(DSConnectionConfig::ConnectionTypeFile));
    DataConnectionAuthentication::sIntegratedAuthAttrs.Register(TString(u"conntest-server"), TString(u"sspi"));
    DataConnectionAuthentication::sIntegratedAuthAttrs.Register(TString(u"conntest-kerberos"), TString(u"kerberos"));
}

// A definition read from the document text.
inline std::shared_ptr<VizoRuze::DataSourceDefinition> DefinitionOf(const std::string &uri, const std::string &document)
{
    TempFileProperties properties;
    properties.extension = TString(u".cds");
    auto file = std::make_shared<AutoTempFile>(properties);
    std::ofstream(file->GetPath().StdPath()) << document;
    return std::make_shared<VizoRuze::DataSourceDefinition>(TString::fromUtf8(uri), file, VizoRuze::GetUtcNow());
}

// A connection element of the class with its attributes (XML attribute text, e.g. "dbname='a'").
inline std::string ConnectionElement(const std::string &connectionClass, const std::string &attributes)
{
    return "<connection class='" + connectionClass + "' " + attributes + ">";
}

// A definition of one connection.
inline std::string SingleDocument(const std::string &connectionClass, const std::string &attributes)
{
    return "<?xml version='1.0' encoding='utf-8' ?>\n<datasource version='18.1'>" +
        ConnectionElement(connectionClass, attributes) +
        "<relation name='orders' table='[orders]' type='table' /></connection></datasource>";
}

struct NamedConnection
{
    std::string name;
    std::string caption;
    std::string connectionClass;
    std::string attributes;
};

// A federated definition over the named connections, in this order.
inline std::string FederatedDocument(const std::vector<NamedConnection> &connections)
{
    std::string named;
    for (const NamedConnection &connection : connections)
        named += "<named-connection caption='" + connection.caption + "' name='" + connection.name + "'>" +
            ConnectionElement(connection.connectionClass, connection.attributes) + "</connection></named-connection>";
    return "<?xml version='1.0' encoding='utf-8' ?>\n<datasource version='18.1'><connection class='federated'>"
           "<named-connections>" +
        named +
        "</named-connections><relation name='orders' table='[orders]' type='table' /></connection></datasource>";
}

// The data source's actions kept in memory: stored credentials and paths by data source and
// connection, every store and test recorded (a test map by its content), tests answered as told,
// and an engine failure raised by the next call when one is set.
class MemoryConnActions : public DataSourceConnActions
{
public:
    struct Stored
    {
        std::string user;
        std::string password;
        bool operator==(const Stored &other) const { return user == other.user && password == other.password; }
    };
    using Key = std::pair<std::string, std::string>;

    MemoryConnActions() : DataSourceConnActions(nullptr) { }

    std::unique_ptr<VizoRuze::UserCredentials> GetDataSourceCredentials(const TString &uri) override
    {
        return Load({uri.toUtf8(), ""});
    }
    std::unique_ptr<VizoRuze::UserCredentials> GetConnectionCredentials(
        const TString &uri, const VizoRuze::DataConnectionID &connection) override
    {
        return Load({uri.toUtf8(), connection.GetName().toUtf8()});
    }
    void SetDataSourceCredentials(const TString &uri, const QString &userName, const QString &password) override
    {
        Store({uri.toUtf8(), ""}, userName, password);
    }
    void SetConnectionCredentials(const TString &uri, const VizoRuze::DataConnectionID &connection,
        const QString &userName, const QString &password) override
    {
        Store({uri.toUtf8(), connection.GetName().toUtf8()}, userName, password);
    }
    void SetDataSourceFilePath(const TString &uri, const TString &path) override
    {
        RaiseIfAsked();
        pathStores.push_back({uri.toUtf8(), ""});
        paths[{uri.toUtf8(), ""}] = path.toUtf8();
    }
    void SetConnectionFilePath(
        const TString &uri, const VizoRuze::DataConnectionID &connection, const TString &path) override
    {
        RaiseIfAsked();
        pathStores.push_back({uri.toUtf8(), connection.GetName().toUtf8()});
        paths[{uri.toUtf8(), connection.GetName().toUtf8()}] = path.toUtf8();
    }
    bool TestDataSourceCredentials(const TString &uri, std::unique_ptr<VizoRuze::UserCredentials> credentials) override
    {
        NoteCursor();
        RaiseIfAsked();
        tests.push_back({{"", {credentials->GetUserName().Get().toUtf8(), credentials->GetPassword().Get().toUtf8()}}});
        testedUris.push_back(uri.toUtf8());
        return testAnswer;
    }
    bool TestDataSourceConnection(const TString &uri) override
    {
        ++storedCredentialTests;
        return DataSourceConnActions::TestDataSourceConnection(uri);
    }
    bool TestConnection(const TString &uri, const ConnectionCredentialsMap &credentials) override
    {
        NoteCursor();
        RaiseIfAsked();
        std::map<std::string, Stored> content;
        for (const auto &[name, value] : credentials)
            content[name.toUtf8()] = {value->GetUserName().Get().toUtf8(), value->GetPassword().Get().toUtf8()};
        tests.push_back(content);
        testedUris.push_back(uri.toUtf8());
        return testAnswer;
    }
    TString GetConnectionTestRefusal() override { return testRefusal; }
    TPath GetDataSourceFilePath(const TString &uri) override { return PathOf({uri.toUtf8(), ""}); }
    TPath GetConnectionFilePath(const TString &uri, const VizoRuze::DataConnectionID &connection) override
    {
        return PathOf({uri.toUtf8(), connection.GetName().toUtf8()});
    }

    std::map<Key, Stored> credentials;
    std::vector<Key> credentialStores;
    std::map<Key, std::string> paths;
    std::vector<Key> pathStores;
    std::vector<std::map<std::string, Stored>> tests;
    std::vector<std::string> testedUris;
    int storedCredentialTests = 0;
    // Tests that ran while the busy cursor was up.
    int testsUnderWaitCursor = 0;
    bool testAnswer = true;
    // The data source's words for refusing the last test.
    TString testRefusal;
    // The category of the engine failure the next store or test raises (0: none).
    uint32_t failNextWithCategory = 0;

private:
    void NoteCursor()
    {
        const QCursor *cursor = QApplication::overrideCursor();
        if (cursor && cursor->shape() == Qt::WaitCursor)
            ++testsUnderWaitCursor;
    }
    void RaiseIfAsked()
    {
        if (!failNextWithCategory)
            return;
        const uint32_t category = failNextWithCategory;
        failNextWithCategory = 0;
        throw VizoRuze::DataSyncException(category, TString(u"engine refused"));
    }
    std::unique_ptr<VizoRuze::UserCredentials> Load(const Key &key)
    {
        const auto found = credentials.find(key);
        if (found == credentials.end())
            return VizoRuze::UserCredentials::MakeEmpty();
        return VizoRuze::UserCredentials::MakeUnique(
            VizoRuze::SecureString::MakeFromCopy(TString::fromUtf8(found->second.user)),
            VizoRuze::SecureString::MakeFromCopy(TString::fromUtf8(found->second.password)));
    }
    void Store(const Key &key, const QString &userName, const QString &password)
    {
        RaiseIfAsked();
        credentialStores.push_back(key);
        credentials[key] = {userName.toStdString(), password.toStdString()};
    }
    TPath PathOf(const Key &key) const
    {
        const auto found = paths.find(key);
        return found == paths.end() ? TPath() : TPath(TString::fromUtf8(found->second));
    }
};

// Whether the widget's box lies inside each of its parents up to its window, so that none of them
// cuts it off.
inline ::testing::AssertionResult InsideItsParents(const QWidget *widget)
{
    QRect box = widget->rect();
    for (const QWidget *child = widget; !child->isWindow() && child->parentWidget(); child = child->parentWidget()) {
        box.translate(child->pos());
        const QWidget *parent = child->parentWidget();
        if (!parent->rect().contains(box))
            return ::testing::AssertionFailure()
                << widget->objectName().toStdString() << " runs out of " << parent->objectName().toStdString();
    }
    return ::testing::AssertionSuccess();
}

// Whether the label shows the whole of its text, as the label itself measures what it needs with
// its margins, indent and font: a wrapping label's lines within its height, another label's line
// within its width; and the label inside its parents.
inline ::testing::AssertionResult ShowsWholly(const QLabel *label)
{
    const QSize needed =
        label->wordWrap() ? QSize(label->width(), label->heightForWidth(label->width())) : label->sizeHint();
    if (needed.width() > label->width() || needed.height() > label->height())
        return ::testing::AssertionFailure()
            << "\"" << label->text().toStdString() << "\" needs " << needed.width() << "x" << needed.height() << " in "
            << label->width() << "x" << label->height();
    return InsideItsParents(label);
}

// Whether the field shows the whole of its text from its start: the edit scrolls a text wider than
// its text area, once painted, so that the cursor at the text's end stays in sight, and the
// distance from the start's cursor to the end's is then shorter than the text.
inline ::testing::AssertionResult ShowsWholly(const QLineEdit *field)
{
    auto *edit = const_cast<QLineEdit *>(field);
    const int kept = edit->cursorPosition();
    const auto cursorAt = [edit](int position) {
        edit->setCursorPosition(position);
        edit->grab();
        return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
    };
    const int end = cursorAt(edit->text().size());
    const int start = cursorAt(0);
    cursorAt(kept);
    const int advance = edit->fontMetrics().horizontalAdvance(edit->text());
    if (end - start < advance)
        return ::testing::AssertionFailure()
            << "\"" << edit->text().toStdString() << "\" scrolls by " << advance - (end - start);
    return InsideItsParents(field);
}

// A list item of a data source with its definition.
inline VizoRuze::DataSourceItem ItemOf(const std::string &uri, const std::string &name, const std::string &database,
    std::shared_ptr<VizoRuze::DataSourceDefinition> definition)
{
    VizoRuze::DataSourceItem item;
    item.m_uri = TString::fromUtf8(uri);
    item.m_name = TString::fromUtf8(name);
    item.m_databaseName = TString::fromUtf8(database);
    item.m_definition = std::move(definition);
    return item;
}

} // namespace CorTest
