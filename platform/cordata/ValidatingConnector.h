#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/ClassRegistry.h"
#include "platform/corsys/RefCntObject.h"

#include <vector>

class DataConnection;
class DataSource;
class NamespaceEditor;

// Validation of connections before a data source uses them, with the per-class registries the
// catalogue fills: keychain extractors, validation methods and extract validators.
class ValidatingConnector
{
public:
    // Asks the user (or the stored credentials) for what a connection needs to sign in.
    class Authenticator
    {
    public:
        virtual ~Authenticator() = default;
        // Puts what the authenticator knows of the connection's credentials into its attributes
        // while its definition is read; the default knows nothing.
        virtual void SupplyCredentials(AttributeMap &connectionAttributes) const { (void)connectionAttributes; }
    };

    // Credentials handed over with a request: a keychain document, or the attributes of the
    // connection that asked. The keychain is
    //   <keychain><credential class='..' server='..' port='..' database='..' username='..' password='..'/></keychain>
    // and a credential serves a connection whose attributes equal each of its identifying ones
    // (class, server, port, database, filename and, when both name one, username); its other
    // attributes fill the connection's. The attribute form fills every attribute the connection
    // leaves empty. A keychain that cannot be read is a DataSourceException (type 4) whose text
    // says what is wrong and quotes nothing of it: it holds passwords.
    class KeychainAuthenticator : public Authenticator
    {
    public:
        explicit KeychainAuthenticator(const TString &keychainDocument);
        explicit KeychainAuthenticator(const AttributeMap &credentialAttributes);
        ~KeychainAuthenticator() override;
        KeychainAuthenticator(const KeychainAuthenticator &) = delete;
        KeychainAuthenticator &operator=(const KeychainAuthenticator &) = delete;

        void SupplyCredentials(AttributeMap &connectionAttributes) const override;
        std::size_t GetCredentialCount() const { return m_credentials.size(); }

    private:
        std::vector<AttributeMap> m_credentials;
        bool m_fillEveryConnection = false;
    };

    // What an extract validation decided.
    enum ExtractAction { ExtractUse = 0, ExtractRefresh = 1, ExtractDiscard = 2 };

    // Takes the attributes that belong in the keychain out of a connection's and returns them.
    using KeychainExtractor = AttributeMap (*)(AttributeMap &attributes);
    using ValidationMethod = RefCntPtr<DataSource> (*)(NamespaceEditor &editor, AttributeMap &attributes,
        const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection, Authenticator &authenticator);
    using ExtractValidator = ExtractAction (*)(NamespaceEditor &editor, AttributeMap &attributes,
        const RefCntPtr<DataSource> &dataSource, Authenticator &authenticator, RefCntPtr<DataConnection> connection);

    static ClassRegistry<KeychainExtractor> sKeychainAttributeRegistry;
    // Its default entry is ValidateConnectionDefault.
    static ClassRegistry<ValidationMethod> sValidationMethods;
    static ClassRegistry<ExtractValidator> sExtractValidators;

    // The generic extractor: moves every secret attribute (its name holds "pwd", "password",
    // "secret", "token" or "keychain") out of the map and returns them.
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);
    // The class's extractor, else the generic one.
    static AttributeMap ExtractKeychainAttributes(AttributeMap &attributes);

    // What a class without a validation method of its own gets: the connection takes the attribute
    // map as it stands and the data source is used unchanged.
    static RefCntPtr<DataSource> ValidateConnectionDefault(NamespaceEditor &editor, AttributeMap &attributes,
        const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection, Authenticator &authenticator);
    // Runs the validation method of the connection's class (else the default entry) on a copy of the
    // connection's attributes and returns the data source to use from then on.
    static RefCntPtr<DataSource> ValidateConnection(NamespaceEditor &editor, const RefCntPtr<DataSource> &dataSource,
        const RefCntPtr<DataConnection> &connection, Authenticator &authenticator);

    // The process-wide authenticator; not owned (null until set).
    static void SetGlobalAuthenticator(Authenticator *authenticator);
    static Authenticator *GetAuthenticator();
};
