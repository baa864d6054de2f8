#!/usr/bin/env python3
"""Writes the text seeds of the fuzz corpus (the binary and stored formats come from
tests/fuzz/FuzzSeedWriter.cpp, which uses the project's own writers):
    fuzz/make-seeds.py
Seeds are small examples of what each parser reads, plus one large seed per target over
documents, lists and streams, so that a super-linear path passes the time-out within a bounded
run. Findings are added to the corpus by hand and never rewritten here."""
import os
import shutil

fuzz = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(fuzz)
fixtures = os.path.join(root, "tests", "sync", "definitions", "fixtures")
SIBLINGS = 100000


def seed(target, name, content):
    folder = os.path.join(fuzz, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(content.encode("utf-8") if isinstance(content, str) else content)


CREDENTIALS = '"userCredentials": {"userName": "ann@example.com", "userPassword": "pw"}'
TOKENS = ('"authorization": {"deviceId": "dev", "authorizationId": "auth", "serverPod": "pod", '
          '"refreshToken": "refresh", "useSSL": true}')

seed("json_helper", "members", '{"a": 1, "b": -2147483648, "c": 4294967296, "d": 1.5e308, "e": -0.0, '
     '"f": "t\\u00e9\\ud83d\\ude00", "g": [true, false, null, "x"], "h": {"i": "01:02:03", '
     '"j": "2024-01-02T03:04:05.250000"}}')
seed("json_helper", "comments", '// a comment\n{ /* here */ "a": [1, 2, 3] // end\n}')
seed("json_helper", "duplicate-keys", '{"a": 1, "a": "two", "a": {"a": []}}')
seed("json_helper", "deep", "{" + '"a": {' * 62 + "}" * 62 + "}")
seed("json_helper", "large-100000-siblings", '{"list": [' + ",".join(["{}"] * SIBLINGS) + "]}")

seed("configuration", "proxy", '{"serviceConnection": {"serviceUrl": "https://online.example.com", '
     '"proxyServer": {"host": "proxy.example.com", "port": 8080, "userName": "u", "password": "p"}}, '
     '"dataSyncRestartInterval": "24:00:00", "internetConnectionMonitorInterval": "00:01:00"}')
seed("configuration", "bad-interval", '{"dataSyncRestartInterval": "99999999999:00:00"}')

seed("login_information", "credentials", '{"clientName": "c", "siteUri": "marketing", ' + CREDENTIALS + "}")
seed("login_information", "both", '{"clientName": "c", "siteUri": "s", "siteDispName": "Site", '
     '"userEmail": "bob@example.com", ' + CREDENTIALS + ", " + TOKENS + "}")

ERROR_BASE = ('"errorId": 1, "errorArguments": ["a", "b"], "errorFormat": "f %s", "errorFormatUs": "f %s", '
              '"errorTime": "2024-01-02T03:04:05"')
seed("refresh_error", "with-connections", "{" + ERROR_BASE + ', "datasourceRefreshError": {"datasourceName": "n", '
     '"datasourceUri": "/u", "refreshType": 1, "errorType": 48, "errorTypeName": "MultipleConnections", '
     '"connectionErrors": [{"connectionName": "pg", ' + ERROR_BASE + ', "errorType": 41}]}}')
seed("refresh_error", "service-form", '{"datasourceName": "n", "datasourceUri": "/u", "inErrorState": true, '
     '"errorServerCode": 5, "errorTypeName": "InvalidFilePath", "errorMessage": "m", '
     '"connections": [{"name": "c", "errorMessage": "e"}]}')
seed("refresh_error", "not-a-date-time", "{" + ERROR_BASE.replace("2024-01-02T03:04:05", "not-a-date-time")
     + ', "datasourceRefreshError": {"datasourceName": "n", "datasourceUri": "/u"}}')

seed("data_source_list", "records", '{"dataSources": [{"datasourceId": 12, "unifiedDatasourceId": "34", '
     '"datasourceName": "Sales", "datasourceUri": "/ds/sales", "firstPublishedAt": "2024-01-02T03:04:05", '
     '"lastPublishedAt": "2024-02-03 04:05:06", "databaseClass": "postgres", "databaseServerPort": 5432, '
     '"nextRefreshType": "incremental", "nextRefreshAt": "2024-04-01T12:00:00.250000", "inErrorState": true, '
     '"errorServerCode": 5, "errorTypeName": "InvalidFilePath"}, {"datasourceName": "x"}, 7]}')
seed("data_source_list", "large-100000-siblings", '{"dataSources": [' + ",".join(["{}"] * SIBLINGS) + "]}")

for name in sorted(os.listdir(fixtures)):
    if name.endswith(".cds") or name.endswith(".cdsx"):
        source = open(os.path.join(fixtures, name), "rb").read()
        seed("definition_document", name, source)
        if name.endswith(".cdsx"):
            seed("package", name, source)
        else:
            seed("dom", name, source)
seed("definition_document", "large-100000-siblings", '<?xml version="1.0"?><datasource><connection class="postgres">'
     + "<a/>" * SIBLINGS + "</connection></datasource>")

PARSER_CONNECTION = "<connection class='postgres' server='s' username='u'>"
seed("sql_relation", "unsupported-kind", "<encoded-relation><relation type='join' join='inner'>"
     "<relation type='table' name='t' table='[t]'/><relation type='pivot' name='p'/></relation></encoded-relation>")
LAYERED_VARIABLES = ("<variables><variable guid='g-region' name='[Region]' connection='sqllayered.1' data-type='2' "
                     "multiple-values='true' prompt='true' responded='true'><attribute name='relation-name' type='2' "
                     "value='sales'/><current-value value='North' alias='North'/><current-value value='South' "
                     "alias='South'/><selection-value value='East' alias='East'/></variable></variables>")
seed("layered_connection_element", "file-channel-with-variables", "<connection class='sqllayered' channel='file' "
     "database='published/sales.cds' name='sqllayered.1'>" + LAYERED_VARIABLES +
     "<relation type='table' name='sqllayered' table='[sqllayered]'/></connection>")
seed("layered_connection_element", "web-channel-plain", "<connection class='sqllayered' channel='https' "
     "server='ds.example.com' port='443' public-address='https:front.example.com:8443' dbname='Sales'/>")
seed("layered_connection_element", "broken-variables", "<connection class='sqllayered' channel='file' database='x'>"
     "<variables><variable guid='' name='[A]' connection='c' data-type='99'/></variables></connection>")
seed("layered_connection_element", "no-connection", "<relation type='table' name='t' table='[t]'>"
     + LAYERED_VARIABLES + "</relation>")
# Distinct variables, each checked against those before it.
seed("layered_connection_element", "large-3000-variables", "<connection class='sqllayered' channel='file' "
     "database='../a/./b.cds'><variables>" + "".join(
         "<variable guid='g%d' name='[v]' connection='c' data-type='2' multiple-values='false' prompt='false' "
         "responded='false'/>" % index for index in range(3000)) + "</variables></connection>")
seed("encoded_connection", "generic-odbc", "<sqlproxy><connection class='genericodbc' odbc-driver='SQLite3' "
     "dbname='/tmp/items.sqlite' name='service-chosen' odbc-connect-string-extras='BigInt=1'/></sqlproxy>")
seed("encoded_connection", "relation", "<sqlproxy><relation type='join' join='inner'><relation type='table' "
     "name='a' table='[public].[a]'/><relation type='text' name='q'>SELECT 1</relation></relation></sqlproxy>")
seed("encoded_connection", "root-only", "<connection class='genericodbc'/>")
seed("encoded_connection", "entity", "<!DOCTYPE x [<!ENTITY e 'y'>]><x><connection class='&e;'/></x>")
seed("encoded_connection", "large-100000-siblings", "<sqlproxy>" + "<connection class='c'/>" * SIBLINGS +
     "</sqlproxy>")
seed("data_source_parser", "single-table", "<datasource name='d'>" + PARSER_CONNECTION +
     "<relation name='t' table='[public].[orders]' type='table'><column name='a'/></relation></connection></datasource>")
seed("data_source_parser", "federated-join", "<datasource name='f'><connection class='federated'><named-connections>"
     "<named-connection name='a' caption='A'>" + PARSER_CONNECTION + "</connection></named-connection>"
     "<named-connection name='b'><connection class='textscan' directory='/d/' filename='x.csv'/></named-connection>"
     "</named-connections><relation type='join' join='inner'><relation connection='a' name='t' table='[t]' "
     "type='table'/><relation connection='b' name='q' type='text'>SELECT 1</relation></relation>"
     "</connection></datasource>")
seed("data_source_parser", "relation-beside-connection", "<datasource name='d'>" + PARSER_CONNECTION +
     "</connection><relation name='t' table='[t]' type='table'/></datasource>")
seed("data_source_parser", "deep-joins", "<datasource name='d'>" + PARSER_CONNECTION +
     "<relation type='join'>" * 70 + "</relation>" * 70 + "</connection></datasource>")
seed("data_source_parser", "large-100000-siblings", "<datasource name='d'>" + PARSER_CONNECTION +
     "<relation type='join'>" + "<relation name='t' table='[t]' type='table'/>" * SIBLINGS + "</relation>"
     "</connection></datasource>")
for name in sorted(os.listdir(fixtures)):
    if name.endswith(".cds"):
        seed("data_source_parser", name, open(os.path.join(fixtures, name), "rb").read())

seed("delimited_text", "header-and-rows", "region,amount\r\nnorth,\"1,5\"\r\n\"so\"\"uth\",2\r\n")
seed("delimited_text", "line-break-in-quotes", "a,\"b\nc\"\n\"\",,\n")
seed("delimited_text", "unclosed-quote", "a,\"b\n")
seed("delimited_text", "text-after-quote", "\"a\"b,\"c\"\r\r\n")
seed("delimited_text", "utf8", "\u00e9,\U0001F600\n".encode("utf-8") + b"\xff,\xc3\n")
seed("delimited_text", "large-100000-records", "id,label\n" + "".join("%d,\"r%d\"\n" % (i, i) for i in range(SIBLINGS)))

seed("dom", "namespaces", '<?xml version="1.0" encoding="utf-8"?><r xmlns:p="urn:x" a="1&#13;&#9;" p:b="&lt;">'
     '<p:c>t&amp;<![CDATA[<x>]]></p:c><d/>tail</r>')
seed("dom", "utf16", '<?xml version="1.0" encoding="utf-16"?><r a="\u00e9"/>'.encode("utf-16"))
seed("dom", "large-100000-siblings", "<r>" + "<a/>" * SIBLINGS + "</r>")

seed("customization_file", "postgres", '<?xml version="1.0"?><connection-customization class="postgres" '
     'driver="PostgreSQL Unicode"><customization name="CAP_ODBC_USE_NATIVE_PROTOCOL" value="yes"/>'
     '<customization name="CAP_X" value="a;b}c"/></connection-customization>')
seed("customization_file", "no-driver", '<connection-customization class="postgres">'
     '<customization name="CAP_Y" value=""/></connection-customization>')

seed("version_number", "mariadb", "\x0010.11.19-MariaDB-0+deb12u1")
seed("version_number", "words", "\x01II 10.2.0 (x86)")
seed("version_number", "padded", "\x0003.01.0015w")
seed("version_number", "huge", "\x004294967296.99999999999999999999")

for name, content in [("base64", b"\x00YWJjZA=="), ("base64-bits", b"\x00YR=="), ("base64-large", b"\x00" + b"QUJD" * SIBLINGS),
                      ("packed", b"\x01" + "5:s-1:20:4:\u00e9x:".encode("utf-16-le")),
                      ("packed-bad", b"\x01" + "01:x".encode("utf-16-le")),
                      ("request", b"\x02data-binary\x00AAEC\x00query\x00<q/>\x00lowest-query-ts\x002024-01-02 03:04:05.250000"),
                      ("request-file", b"\x02data-file\x00/etc/passwd\x00query-file\x00/etc/hostname"),
                      ("answer", b"\x03" + "it's \"quoted\"\r\nand <tagged> & more\n  ".encode("utf-16-le")),
                      ("answer-layout", b"\x03" + "\n    ".encode("utf-16-le"))]:
    seed("data_server_arguments", name, content)

for type_byte, text in [(0, " -9223372036854775808 "), (1, "-Infinity"), (1, "1e-320"), (2, "%%null%"),
                        (2, "%null%"), (3, "2024-02-29 23:59:59.999999"), (4, "TRUE"), (5, "9999-12-31"),
                        (6, "%special:3%")]:
    seed("data_value_text", f"type{type_byte}-{len(text)}", bytes([type_byte, 15, 2]) + text.encode())

for name, text in [("time", "2024-01-02T03:04:05.123456"), ("space", "2024-01-02 03:04"),
                   ("duration", "123:04:05"), ("negative", "-00:00:01.500000"), ("leap", "2023-02-29T00:00:00")]:
    seed("time_text", name, text)

for name, text in [("fraction", "2024-01-02 03:04:05.123456789"), ("t", "2024-01-02T03:04:05"),
                   ("time-of-day", "23:59:59.5"), ("date", "0001-01-01"), ("blanks", "  2024-01-02 03:04:05  ")]:
    seed("date_time_formats", name, text)

seed("connect_string", "braced", "DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;UID=u;PWD={a}}b;c};Port=5432")
seed("connect_string", "pairs", "PWD\x00x};DRIVER={y\x00DSN\x00 fuzz \x00Extra Key\x00{braced}\x00FILEDSN\x00/tmp/f")
seed("connect_string", "malformed", "A={unterminated;B=;=C;;D")

seed("http_reply_headers", "redirect", "HTTP/1.1 302 Found\r\nX-Response-ID: first\r\nLocation: /x\r\n\r\n"
     "HTTP/2 200\r\nx-response-id: second\r\ncontent-type: application/json\r\n\r\n")
seed("http_reply_headers", "large-100000-lines", "HTTP/1.1 200 OK\r\n" + "".join(
    f"H{index}: v\r\n" for index in range(SIBLINGS)))

FORM = "multipart/form-data; boundary=xyz\x00"
seed("multipart_form", "fields-and-file", FORM + "--xyz\r\nContent-Disposition: form-data; name=\"session-id\"\r\n\r\n"
     "s-1\r\n--xyz\r\nContent-Disposition: form-data; name=\"data\"; filename=\"d.bin\"\r\n"
     "Content-Type: application/octet-stream\r\n\r\n\x01\x02\r\n--xyz--\r\n")
seed("multipart_form", "quoted-boundary", "multipart/form-data; boundary=\"a b\"\x00preamble\r\n--a b\r\n"
     "content-disposition: form-data; name=\"q\\\"x\"\r\n\r\n\r\n--a b--")
seed("multipart_form", "unterminated", FORM + "--xyz\r\nContent-Disposition: form-data; name=a\r\n\r\nrest")
seed("multipart_form", "large-20000-parts", FORM + "".join(
    "--xyz\r\nContent-Disposition: form-data; name=p\r\n\r\nv\r\n" for _ in range(20000)) + "--xyz--")
seed("multipart_form", "large-part", FORM + "--xyz\r\nContent-Disposition: form-data; name=big\r\n\r\n"
     + "\r\n--xy" * 50000 + "\r\n--xyz--")

seed("message_format", "printf", "Failed %s at %s with %%\x00first %s\x00second %1")
seed("message_format", "numbered", "%1 %2 %9 %10 %\x00a%2\x00b")

seed("uri_builder", "https", "https://online.example.com/api/3.4/sites?x=y#frag?a=b")
seed("uri_builder", "loopback", "http://127.0.0.1:8443/path")
seed("uri_builder", "userinfo", "http://127.0.0.1:x@evil.com/")
seed("uri_builder", "large-long-url", "https://online.example.com/" + "a/" * 500000)

# The hosted stand-in's reply shapes.
SITES = '{"sites": [{"uri": "", "name": "Default"}, {"uri": "marketing", "name": "Marketing"}]}'
seed("site_list", "sites", SITES)
seed("site_list", "incomplete", '{"sites": [{"uri": "a"}, {"name": "b"}, {"uri": 7, "name": "c"}, {"uri": "d", '
     '"name": "D"}]}')
seed("site_list", "not-objects", '{"sites": [{"uri": "a", "name": "A"}, "b", [1]]}')
seed("site_list", "large-100000-siblings", '{"sites": [' + ",".join(['{"uri": "u", "name": "n"}'] * SIBLINGS) + "]}")

seed("workflow_status", "started", '{"status": "started", "pollRateMs": 250}')
seed("workflow_status", "complete", '{"status": "complete", "pollRateMs": 0}')
seed("workflow_status", "rate-text", '{"status": "started", "pollRateMs": "-5"}')
seed("workflow_status", "rate-beyond-32-bits", '{"pollRateMs": 4294967296}')

seed("push_frames", "dispatch", '{"type": "SEND", "id": "f1", "frameSize": "4096", "body": {"type": '
     '"DataServerDispatch", "attrs": {"dispatch-action": "results.dat", "session-id": "s", "datasource": "/etc/x"}}}')
seed("push_frames", "assigned", '{"type": "SEND", "id": "f2", "body": {"type": "DataSourceAssigned", "attrs": {}}}')
seed("push_frames", "connected-empty-id", '{"type": "CONNECTED", "responseTo": ""}')
seed("push_frames", "error", '{"type": "ERROR", "headers": {"errorType": "T", "errorMessage": "M"}}')
seed("push_frames", "no-type", '{"id": "x", "body": {}}')
seed("push_frames", "not-json", 'SEND {')
seed("push_frames", "many-attributes", '{"type": "SEND", "id": "f3", "body": {"type": "DataServerDispatch", "attrs": {'
     + ", ".join('"k%d": "v"' % index for index in range(SIBLINGS)) + ', "dispatch-action": "a"}}}')
# After the client's CONNECT (the fuzz target's id): its answer, then what a connected client gets.
PUSH_ID = "0f8fad5b-d9cb-469f-a165-70867728950e"
PUSH_DISPATCH = ('{"type": "SEND", "id": "f4", "frameSize": 65536, "body": {"type": "DataServerDispatch", '
                 '"attrs": {"dispatch-action": "query.xml", "session-id": "s"}}}')
seed("push_frames", "connected-then-dispatch", '{"type": "CONNECTED", "responseTo": "%s"}\0%s\0{"type": "ACK"}'
     % (PUSH_ID, PUSH_DISPATCH))
seed("push_frames", "wrong-answer-then-right", '{"type": "CONNECTED", "responseTo": "someone-else"}\0'
     '{"type": "CONNECTED"}\0{"type": "CONNECTED", "responseTo": "%s"}\0{"type": "CONNECTED", "responseTo": "%s"}'
     % (PUSH_ID, PUSH_ID))
seed("push_frames", "escaped-answer-then-error", '{"type": "CONN\\u0045CTED", "responseTo": "%s"}\0'
     '{"type": "ERROR", "headers": {"errorType": "T", "errorMessage": "M"}}\0{"type": "ECHO"}' % PUSH_ID)
seed("live_query_request", "create", '{"dispatch-action": "create.xml", ":id": "ds-1", "dbname": "db"}')
seed("live_query_request", "pushed-path", '{"dispatch-action": "create.xml", "datasource": "/etc/passwd"}')
seed("live_query_request", "no-action", '{"session-id": "s", "n": 5}')
seed("live_query_request", "mixed", '{"dispatch-action": 1, "a": {"b": "c"}, "d": ["e"], "f": null}')
seed("live_query_request", "many-members",
     "{" + ", ".join('"k%d": "v"' % index for index in range(SIBLINGS)) + ', "dispatch-action": "a"}')


def reply(name, reader, status_index, body):
    seed("server_replies", name, bytes([reader, status_index]) + body.encode())


ERROR = '{"error": {"errorId": "%s", "message": "%s", "stack": ""}%s}'
TOKEN_SET = ('{"deviceId": "dev", "authorizationId": "auth", "refreshToken": "refresh", "accessToken": "access", '
             '"serverPod": "pod", "useSSL": true, "site": "marketing", "userEmail": "ann@example.com"}')
reply("tokens", 0, 0, TOKEN_SET)
reply("tokens-refused", 0, 9, ERROR % ("RefreshTokensDisabledException", "No refresh tokens.", ""))
reply("refresh", 1, 0, TOKEN_SET)
reply("refresh-spent", 1, 8, ERROR % ("RefreshTokenSpentException", "The refresh token was already used.", ""))
reply("auth-info", 2, 0, '{"authenticationTypes": [0, 1, 2], "currentAuthenticationType": 1, '
      '"refreshTokensEnabled": true, "siteListAvailable": true}')
reply("sign-in", 3, 0, '{"accessToken": "access", "sessionId": "0f8e", "user": {"name": "ann", "email": '
      '"ann@example.com"}, "site": {"uri": "marketing", "name": "Marketing"}}')
reply("sign-in-wrong-password", 3, 8, ERROR % ("AuthenticationFailedException", "Wrong user name or password.", ""))
reply("sign-in-site-required", 3, 11, ERROR % ("SiteRequiredException", "Choose a site to sign in to.",
                                              ', "sites": ' + SITES[10:-1]))
reply("sites", 4, 0, SITES)
reply("sites-large", 4, 0, '{"sites": [' + ",".join(['{"uri": "u", "name": "n"}'] * SIBLINGS) + "]}")
reply("switch-site", 5, 0, '{"accessToken": "access2", "site": {"uri": "marketing", "name": "Marketing"}}')
reply("switch-site-unavailable", 5, 10, ERROR % ("SiteUnavailableException", "No site x.", ""))
reply("revoke", 6, 0, '{"revoked": true}')
reply("not-json", 0, 0, "<html>502</html>")
reply("data-source", 7, 0, '{"datasources": [{"id": 12, "name": "Sales"}]}')
reply("data-source-none", 7, 0, '{"datasources": []}')
reply("data-source-text-id", 7, 0, '{"datasources": [{"name": "no id"}, {"id": "a-1", "name": "A"}, 3]}')
reply("data-source-missing", 7, 10, ERROR % ("PlatformNotFoundException", "No data source.", ""))
reply("trusted-ticket", 8, 0, '{"url": "https://example.test/v?trustedTicket=abc"}')
reply("trusted-ticket-empty", 8, 0, '{"url": ""}')
reply("received-bytes", 9, 0, '{"receivedBytes": 18446744073709551615}')
reply("received-bytes-negative", 9, 0, '{"receivedBytes": -1}')

SERVICE = "Corvane Online sync service-"
seed("installation_file", "two-running", '{"runningServices": [{"pid": 4242, "name": "' + SERVICE + 'ann"}, '
     '{"pid": "17", "name": "' + SERVICE + 'bob"}]}')
seed("installation_file", "loose-elements", '{"runningServices": [{"pid": 1}, {"name": "x"}, {"pid": [], "name": 3}, '
     '{"name": "\\u00e9\\ud83d\\ude00"}]}')
seed("installation_file", "not-an-object", '{"runningServices": [{"pid": 1, "name": "a"}, 7, null]}')
seed("installation_file", "no-list", '{"runningServices": {"pid": 1}}')
seed("installation_file", "large-20000-instances",
     '{"runningServices": [' + ",".join(['{"pid": 1, "name": "s"}'] * 20000) + "]}")

TABLE_SERVICE = ('{"name": "%s", "displayName": "%s", "serviceType": 272, "startType": 3, "errorControl": 1, '
                 '"binaryPath": "\\"/opt/corvane/CorSyncSvc\\"", "account": "LocalSystem", "pid": %s%s}')
seed("service_table", "two-services", '{"services": [' + TABLE_SERVICE % (SERVICE + "ann", SERVICE + "ann", "0", "")
     + ", " + TABLE_SERVICE % ("Other", "Other", "0", ', "resetPeriod": 3600, "failureActions": '
                               '[{"type": 1, "delay": 5000}, {"type": 1, "delay": 5000}]') + "]}")
seed("service_table", "stale-process", '{"services": [' + TABLE_SERVICE % ("a", "a", "1", ', "processStart": "5", '
     '"stopRequested": true, "deletePending": true') + "]}")
seed("service_table", "wrong-types", '{"services": [{"name": 5, "pid": "x", "failureActions": 3}, [], null]}')
seed("service_table", "damaged", '{"services": [')
# Near the table's size limit (1 MiB).
seed("service_table", "large-4000-services",
     '{"services": [' + ",".join([TABLE_SERVICE % ("s%d" % index, "s", "0", "") for index in range(4000)]) + "]}")

seed("keychain", "two-credentials", "<keychain><credential class='postgres' server='db.test' username='ann' "
     "password='p&amp;w \u00e9'/><credential class='postgres' server='b.test' password='x'/></keychain>")
seed("keychain", "by-file", "<keychain><credential filename='/data/x.db' password='pw'/></keychain>")
seed("keychain", "empty", "<keychain/>")
seed("keychain", "no-identity", "<keychain><credential username='u' password='secret'/></keychain>")
seed("keychain", "foreign-element", "<keychain><password>secret</password></keychain>")
seed("keychain", "wrong-root", "<datasource/>")
seed("keychain", "truncated", "<keychain><credential class='a' password='sec")
seed("keychain", "large-20000-credentials",
     "<keychain>" + "".join(["<credential server='s%d' password='p'/>" % index for index in range(20000)])
     + "</keychain>")

LQ_ATTRIBUTES = ('<user-attribute name="layered-dbvariables" value="&lt;variables/&gt;"/>'
                 '<user-attribute name="query-caching" value="3"/>')
seed("logical_query", "user-attributes", '<logical-query include-empty="false">' + LQ_ATTRIBUTES
     + '<field name="[id]"/><op type="relation" name="[sqlproxy]"/></logical-query>')
seed("logical_query", "user-attribute-twice", '<logical-query>' + LQ_ATTRIBUTES + LQ_ATTRIBUTES
     + '<op type="relation" name="[sqlproxy]"/></logical-query>')
seed("logical_query", "user-attribute-without-value",
     '<logical-query><user-attribute name="a"/><op type="relation" name="[t]"/></logical-query>')

SAVED_TOKENS = ('{"serverPod": "https://pod.example.com", "site": "s", "userEmail": "u@example.com", '
                '"refreshToken": "r", "deviceId": "d", "authorizationId": "a", "useSsl": true}')
seed("saved_sign_in", "password", '{"displayName": "Solo", "hasUserCredentials": true, "siteUri": "solo", '
     '"userName": "u@example.com", "password": "p\\u00e9\\"", "savedAt": 1700000000000, "tokens": []}')
seed("saved_sign_in", "tokens", '{"displayName": "Solo", "hasUserCredentials": false, "savedAt": -5, '
     '"tokens": [' + ",".join([SAVED_TOKENS] * 6) + "]}")
seed("saved_sign_in", "wrong-types", '{"displayName": 1, "hasUserCredentials": "no", "tokens": [1, {}]}')
seed("saved_sign_in", "time-beyond-range", '{"displayName": "d", "hasUserCredentials": true, '
     '"savedAt": 9223372036854775807}')
seed("saved_sign_in", "too-many-token-sets", '{"displayName": "d", "hasUserCredentials": false, "tokens": ['
     + ",".join(["{}"] * 65) + "]}")
seed("saved_sign_in", "damaged", '{"displayName": "d", "hasUserCredentials": tr')
seed("saved_sign_in", "large-100000-siblings", '{"displayName": "d", "hasUserCredentials": false, "x": ['
     + ",".join(["{}"] * SIBLINGS) + "]}")


def frame(text):
    data = text.encode("utf-16-be")
    return len(data).to_bytes(4, "big") + data


REFRESH = '{"ipc-client-request": "ipc-client-refresh-datasource", "ipc-dataSourceUri": "sales"'
seed("service_requests", "handshake", '{"ipc-client-request": "ipc-client-service-handshake"}')
seed("service_requests", "get-state", '{"ipc-client-request": "ipc-client-get-state"}')
seed("service_requests", "download", '{"ipc-client-request": "ipc-client-download-datasources"}')
seed("service_requests", "refresh", REFRESH + ', "ipc-refesh-type": 0, "ipc-time-duration": "00:15:00"}')
seed("service_requests", "refresh-type-text", REFRESH + ', "ipc-refesh-type": "1"}')
seed("service_requests", "refresh-type-words", REFRESH + ', "ipc-refesh-type": "one"}')
seed("service_requests", "refresh-negative-time", REFRESH + ', "ipc-refesh-type": 0, "ipc-time-duration": "-00:00:01"}')
seed("service_requests", "refresh-fraction", REFRESH + ', "ipc-refesh-type": 1, "ipc-time-duration": "01:02:03.5"}')
seed("service_requests", "refresh-empty-uri", '{"ipc-client-request": "ipc-client-refresh-datasource", '
     '"ipc-dataSourceUri": "", "ipc-refesh-type": 0}')
seed("service_requests", "array", '[{"ipc-client-request": "ipc-client-get-state"}]')
seed("service_requests", "large-100000-siblings", REFRESH + ', "ipc-refesh-type": 0, "extra": [' +
     ",".join(["{}"] * SIBLINGS) + "]}")

# The first two bytes also choose where the target cuts the input into pieces.
CLAIM = "corvane-online-sync:///marketing/claimScheduleForDatasource/"
seed("claim_url", "named-site", CLAIM + "orders")
seed("claim_url", "default-site", "corvane-online-sync:////claimScheduleForDatasource/orders")
seed("claim_url", "query-and-fragment", CLAIM + "a?b#c")
seed("claim_url", "encoded-slash", CLAIM + "a%2Fb c")
seed("claim_url", "dot", CLAIM + ".")
seed("claim_url", "dot-dot", CLAIM + "..")
seed("claim_url", "four-segments", CLAIM + "orders/extra")
seed("claim_url", "second-triple-slash", CLAIM + "x///y")
seed("claim_url", "scheme-case", "Corvane-online-sync:///marketing/claimScheduleForDatasource/orders")
seed("claim_url", "two-slashes", "corvane-online-sync://marketing/claimScheduleForDatasource/orders")
seed("claim_url", "non-ascii", CLAIM + "caf\u00e9-\U0001f600")
seed("claim_url", "large-slashes", CLAIM + "/" * SIBLINGS)
seed("single_instance_frame", "url", frame("URL=corvane-online-sync:///claimScheduleForDatasource?id=1"))
seed("single_instance_frame", "workflow", frame("Workflow=w-17"))
seed("single_instance_frame", "restart-hello", frame("4242"))
seed("single_instance_frame", "null-string", b"\xff\xff\xff\xff")
seed("single_instance_frame", "empty-string", b"\x00\x00\x00\x00")
seed("single_instance_frame", "one-byte", b"\x00")
seed("single_instance_frame", "odd-count", b"\x00\x00\x00\x03abc")
seed("single_instance_frame", "cut", frame("URL=x")[:7])
seed("single_instance_frame", "over-cap", (64 * 1024 + 2).to_bytes(4, "big") + b"\x00A" * 16)
seed("single_instance_frame", "at-cap", frame("U" * (32 * 1024)))
seed("single_instance_frame", "trailing-bytes", frame("URL=a") + frame("URL=b"))

# The service pipes: a stream of frames, each one JSON text; the first two bytes choose the cuts.
seed("service_pipe_frames", "handshake-answer", frame('{"ipc-notification": 1}'))
seed("service_pipe_frames", "two-frames", frame('{"ipc-notification": 2, "ipc-dataSourceUri": "u"}')
     + frame('{"ipc-notification": 3, "ipc-dataSourceUri": "u"}'))
seed("service_pipe_frames", "frame-and-part", frame('{"ipc-notification": 6}') + frame('{"ipc-notification": 7}')[:9])
seed("service_pipe_frames", "null-and-empty", b"\xff\xff\xff\xff\x00\x00\x00\x00")
seed("service_pipe_frames", "odd-count", frame('{"ipc-notification": 8}') + b"\x00\x00\x00\x05abcde")
seed("service_pipe_frames", "oversize", (64 * 1024 * 1024 + 2).to_bytes(4, "big") + b"\x00A" * 16)
seed("service_pipe_frames", "over-small-limit", frame("0123456789"))
seed("service_pipe_frames", "astral", frame('{"ipc-dataSourceUri": "\U0001F600"}'))
seed("service_pipe_frames", "integer-texts", frame('{"ipc-notification": "7"}') + frame('{"ipc-notification": "6x"}')
     + frame('{"ipc-notification": ""}') + frame('{"ipc-notification": "-"}') + frame('{"ipc-notification": "+7"}')
     + frame('{"ipc-notification": " 7"}') + frame('{"ipc-notification": "99999999999"}')
     + frame('{"ipc-notification": 4, "ipc-errorType": "-12"}'))
seed("service_pipe_frames", "integer-kinds", frame('{"ipc-notification": 7.5}') + frame('{"ipc-notification": true}')
     + frame('{"ipc-notification": 4294967296}') + frame('{"ipc-notification": 9, "ipc-errorType": -2147483648}')
     + frame('{"ipc-notification": 8, "ipc-internet-state": [1]}'))
seed("service_pipe_frames", "large-20000-frames", frame('{"ipc-notification": 12}') * 20000)

# Answer documents of a remote data server as the web channel reads them for their exception.
EXCEPTION = ("<exception name='failed' type='General'><details><detail>d1</detail><detail>d2</detail></details>"
             "<query>SELECT 1</query><datasource name='ds' caption='Sales' extra='x'/>"
             "<connections><connection name='c1' class='postgres'><exception name='leaf' type='LinkFailure'/>"
             "</connection><connection name='c2'/></connections></exception>")
seed("web_channel_answers", "exception", "<?xml version='1.0'?>" + EXCEPTION)
seed("web_channel_answers", "nested-exception", "<result><x>" + EXCEPTION + "</x></result>")
seed("web_channel_answers", "result", "<?xml version='1.0'?><result session-id='s' routing-id='r-1'/>")
seed("web_channel_answers", "odd-types", "<exception type='Unknown99'/><exception type='-1'/>")
seed("web_channel_answers", "large-20000-connections", "<exception name='n' type='4'><connections>"
     + "<connection name='c'><exception name='e' type='1'/></connection>" * 20000 + "</connections></exception>")

# A server's text as the web channel logs it: the session id, a NUL, then the text.
SESSION = "front-5f2c-session"
seed("web_channel_log_text", "echoed-id", SESSION + "\0<?xml version='1.0'?><result session-id=\"" + SESSION
     + "\"><broken")
seed("web_channel_log_text", "id-in-text", SESSION + "\0HTTP 500: no session " + SESSION + " here, nor "
     + SESSION[:-1])
seed("web_channel_log_text", "unquoted-and-spaced", SESSION + "\0session-id = abc session-id=xyz/> session-id")
seed("web_channel_log_text", "rebuilt-across-tag", "xxxxxxxxxxxxxx#\0xxxxxxxxxxxxxxxxxxxxxxxxxxxx#")
seed("web_channel_log_text", "no-session", "\0plain text without any id")
seed("web_channel_log_text", "large-20000-ids", SESSION + "\0" + (SESSION + " session-id='x' ") * 20000)

# The published data source a layered link answers in its data-source record.
PUBLISHED = ("<datasource name='published' version='18.1'><connection class='genericodbc' server='db' dbname='d'>"
             "<relation name='r' table='[t]' type='table'/></connection><column name='[a]' caption='A' hidden='true'/>"
             "<datasource-dependencies datasource='Parameters'><column name='[rate]'/></datasource-dependencies>"
             "</datasource>")
seed("layered_metadata", "published", "<?xml version='1.0'?>" + PUBLISHED)
seed("layered_metadata", "no-connection", "<datasource name='p'><column name='[a]'/></datasource>")
seed("layered_metadata", "broken", "<datasource name='p'><connection class='x'")
seed("layered_metadata", "nested-datasource", "<wrapper><datasource name='p'><connection class='x'/></datasource></wrapper>")
seed("layered_metadata", "large-100000-children", "<datasource name='p'><connection class='x'>"
     + "<c/>" * SIBLINGS + "</connection></datasource>")

# The data-source record the layered protocol rewrites to name its own connection.
SERVING = ("<datasource name='sales' version='18.1'><connection class='genericodbc' server='db.internal' "
           "password='serving-pw' keychain='kc'><relation name='t' table='[t]' type='table'/></connection>"
           "<column name='[id]' datatype='integer'/></datasource>")
seed("layered_record_rewrite", "serving", "<?xml version='1.0' encoding='utf-8'?>" + SERVING)
seed("layered_record_rewrite", "broken", "<datasource><connection class='x'></datasource")
seed("layered_record_rewrite", "no-connection", "<datasource name='s'/>")
seed("layered_record_rewrite", "other-root", "<other><connection class='x'/></other>")
seed("layered_record_rewrite", "nested", "<w><datasource name='s'><!-- c --><connection class='x'><![CDATA[t]]>"
     "</connection><?pi x?></datasource></w>")
seed("layered_record_rewrite", "large-100000-children", "<datasource name='p'><connection class='x'>"
     + "<c/>" * SIBLINGS + "</connection></datasource>")

# The error body of an unsuccessful reply of the hosted service.
seed("service_error_reply", "full", '{"error": {"errorId": "E42", "message": "Site not found", '
     '"stack": "at a\\nat b"}}')
seed("service_error_reply", "number-id", '{"error": {"errorId": 42, "message": null, "extra": [1]}}')
seed("service_error_reply", "error-not-object", '{"error": "text"}')
seed("service_error_reply", "escapes", '{"error": {"message": "\\u00e9\\ud83d\\ude00\\u0000\\"q\\""}}')
seed("service_error_reply", "html", "<html><body>502 Bad Gateway</body></html>")

# The sync service's messages to the tray, in order (separated by NUL bytes).
def notification(code, **members):
    fields = {"ipc-notification": code, "ipc-dataSourceUri": "corvane://site/datasources/sales"}
    fields.update(members)
    return "{" + ", ".join('"%s": %s' % (key, value if isinstance(value, int) else '"%s"' % value)
                           for key, value in fields.items()) + "}"


ERROR_RECORD = ('{"ipc-notification": 4, "ipc-errorType": "48", "ipc-dataSourceUri": "/u", '
                '"ipc-dataSourceRefreshErrorObj": {"errorId": 1, "errorArguments": [], "errorFormat": "f", '
                '"errorTime": "2024-01-02T03:04:05", "datasourceRefreshError": {"datasourceName": "n"}}}')
seed("service_notifications", "refresh-cycle", "\0".join([
    notification(2, **{"ipc-creationTime": "2024-01-02 03:04:05"}), notification(3), notification(3),
    notification(2), ERROR_RECORD, notification(14, **{"ipc-skippedReason": 2})]))
seed("service_notifications", "live-query-cycle", "\0".join([
    notification(11, **{"ipc-creationTime": "not-a-time"}), notification(12), notification(11),
    notification(13, **{"ipc-errorType": 7, "ipc-dataSourceRefreshErrorObj": "not an object"})]))
seed("service_notifications", "states", "\0".join([
    notification(6), notification(7), notification(8, **{"ipc-internet-state": 1}),
    notification(8, **{"ipc-internet-state": "0"}), notification(9, **{"ipc-errorType": 3}),
    notification(9, **{"ipc-errorType": 5}), notification(9, **{"ipc-errorType": 27}),
    notification(9, **{"ipc-errorType": 4}), notification(10), notification(1), notification(15)]))
seed("service_notifications", "lists", "\0".join([
    notification(5, **{"ipc-dataSource-collection": '{\\"datasources\\": [{\\"datasourceName\\": \\"x\\"}]}'}),
    notification(5, **{"ipc-dataSource-collection": "not json"}), notification(5)]))
seed("service_notifications", "missing-members", "\0".join([
    '{"ipc-notification": "4"}', '{"ipc-notification": 4.5}', '{"ipc-notification": "x", "ipc-errorType": 1}',
    '{"ipc-notification": 8, "ipc-internet-state": true}', '{"ipc-notification": 14, "ipc-skippedReason": ""}',
    "[2]", "not json"]))
# The text CONTAINS searches for in T-SQL, as UTF-16 code units: literals, case conversions of
# them, and texts that only look like one.
for name, text in [("wildcards", "'50%_off'"), ("upper", "upper('a[b')"), ("lower-any-case", "LoWeR('x''y')"),
                   ("doubled-quotes", "'it''s'"), ("lone-quote-inside", "'it's'"), ("one-quote", "'"),
                   ("upper-of-one-quote", "upper(')"), ("wide", "N'caf\u00e9'"), ("joined", "'a' + 'b'"),
                   ("column", "[t].[c]"), ("nul-and-surrogate", "'a\0\ud83d'"), ("brackets", "x]]y[")]:
    seed("tsql_string_match", name, text.encode("utf-16-le", "surrogatepass"))
seed("tsql_string_match", "large-100000-quotes", ("'" + "''" * SIBLINGS + "'").encode("utf-16-le"))
# The connection elements the per-class connection parsers read (connectors/infrastructure).
seed("hive_connection_element", "old-https", "<connection class='hive' server='hive.example.com' port='10000' "
     "auth-type='https' sslmode='allow' username='bob' odbc-connect-string-extras='PWD=pw;UID=bob'/>")
seed("hive_connection_element", "old-hdi-service", "<connection class='hive' server='h' auth-type='hdi-service'/>")
seed("hive_connection_element", "transport-stated", "<connection class='hive' server='h' auth-type='ssl' "
     "transport-type='binary'/>")
seed("hive_connection_element", "unknown-and-case", "<connection class='hive' auth-type='SSL'/>")
seed("hive_connection_element", "no-connection", "<relation class='hive' auth-type='none'/>")
seed("hive_connection_element", "large-3000-attributes", "<connection class='hive' auth-type='kerberos' "
     + " ".join("a%d='v%d'" % (index, index) for index in range(3000)) + "/>")
VARIABLE = ("<variable guid='g%d' name='[Region]' connection='hana.1' data-type='2' multiple-values='false' "
            "prompt='true' responded='true'><attribute name='relation-name' type='2' value='orders'/>"
            "<current-value value='North' alias='North'/></variable>")
seed("variables_connection_element", "hana-with-variables", "<connection class='hana' server='hana.example.com' "
     "username='bob' password='pw' authentication='username-password'><variables>" + VARIABLE % 1
     + "</variables></connection>")
seed("variables_connection_element", "hana-no-authentication", "<connection class='hana' server='h'/>")
seed("variables_connection_element", "sapbw-with-variables", "<connection class='sapbw' server='bw' "
     "sap-client='800' password='pw'><variables>" + VARIABLE % 1 + VARIABLE % 2 + "</variables></connection>")
seed("variables_connection_element", "other-class", "<connection class='postgres'><variables>" + VARIABLE % 1
     + "</variables></connection>")
seed("variables_connection_element", "broken-variables", "<connection class='hana'><variables>"
     "<variable guid='g1'/></variables></connection>")
seed("variables_connection_element", "no-connection", "<relation class='hana'/>")
# Distinct variables, each checked against those before it; each is written, read and compared
# several times (a second under the fuzzing build for every eighty or so), so five hundred.
seed("variables_connection_element", "large-500-variables", "<connection class='hana'><variables>"
     + "".join(VARIABLE % index for index in range(500)) + "</variables></connection>")
seed("cube_connection_element", "over-sapbw", "<connection class='cubedenorm' cube-connection-class='sapbw' "
     "server='bw' password='pw'><variables>" + VARIABLE % 1 + "</variables></connection>")
seed("cube_connection_element", "over-analysis-services", "<connection class='cubedenorm' "
     "cube-connection-class='analysis-services' server='as' dbname='Adventure'/>")
seed("cube_connection_element", "over-unknown", "<relation class='cubedenorm' cube-connection-class='other'/>")
seed("cube_connection_element", "sapbw-no-connection", "<relation class='cubedenorm' cube-connection-class='sapbw'/>")
seed("cube_connection_element", "gemini-local", "<connection class='gemini' excel-location='localExcel' "
     "filename='books/sales.xlsx' authentication='gemini' username='bob' password='pw'/>")
seed("cube_connection_element", "gemini-server", "<connection class='gemini' excel-location='server' server='sp' "
     "username='bob'/>")
seed("cube_connection_element", "gemini-no-location", "<connection class='gemini' filename='sales.xlsx'/>")
seed("cube_connection_element", "large-500-variables", "<connection class='cubedenorm' "
     "cube-connection-class='sapbw'><variables>" + "".join(VARIABLE % index for index in range(500))
     + "</variables></connection>")
# The Oracle server's NLS_SORT and NLS settings and a definition's initial SQL, as UTF-16 code
# units: sort names in every order of their parts, locale settings, and statements whose ';' stand
# inside literals, quoted names and comments.
for name, text in [("sort-ci", "GERMAN_CI"), ("sort-ci-first", "CI_GERMAN"), ("sort-ai-ci", "GERMAN_AI_CI"),
                   ("sort-binary", "BINARY"), ("sort-lower", "german"), ("sort-parts", "CI_AI"), ("underscore", "_"),
                   ("empty", ""), ("locale", "AMERICAN_AMERICA.WE8MSWIN1252"), ("locale-no-territory", "AMERICAN_"),
                   ("two-statements", "ALTER SESSION SET NLS_SORT=GERMAN;ALTER SESSION SET NLS_COMP=LINGUISTIC"),
                   ("literal-semicolon", "ALTER SESSION SET NLS_DATE_FORMAT='YYYY;MM'; ALTER SESSION SET X=1"),
                   ("plsql-block", "BEGIN\n  x := 1;\nEND;"), ("comments", "-- it's;\n/* a; 'b */ SELECT 1;; ;"),
                   ("quoted-name", "DROP TABLE \"a;b\";"), ("unterminated", "A; 'b;c"),
                   ("nul-and-surrogate", "GERMAN\0_CI;'\ud83d';")]:
    seed("oracle_text", name, text.encode("utf-16-le", "surrogatepass"))
seed("oracle_text", "large-100000-statements", ("A='x;y';" * SIBLINGS).encode("utf-16-le"))
for name, text in [("oracle-fields", "yyyy-MM-dd HH:mm:ss.SSS a EEEE QQQQ ZZZ"),
                   ("oracle-literals", "d' at 'h 'T' '\"' '\u00a9\u00e9'"), ("oracle-unmapped", "yyy Y")]:
    seed("icu_date_format", name, text.encode("utf-16-le", "surrogatepass"))
# The initial SQL of a HANA data source, as UTF-16 code units: statements with blanks and empty
# ones between semicolons, a semicolon in a literal, and texts of blanks, NULs and surrogates.
for name, text in [("two-statements", "  SET SCHEMA S ;\n\tSELECT 1 FROM DUMMY  "), ("trailing", "SET SCHEMA S;"),
                   ("empty-statements", ";; ;\r\n;"), ("literal", "SELECT ';' FROM DUMMY;"), ("empty", ""),
                   ("blanks", " \t\v\f\r\n"), ("nul-and-surrogate", "SET\0 X;\ud83d ;\0")]:
    seed("hana_initial_sql", name, text.encode("utf-16-le", "surrogatepass"))
seed("hana_initial_sql", "large-100000-statements", ("SELECT 1 ; " * SIBLINGS).encode("utf-16-le"))
# Names, literals and delimiters the BigQuery dialects quote, as UTF-16 code units: every character
# either quoting reads as its own, controls, NUL and lone surrogates.
for name, text in [("plain", "Order Total"), ("empty", ""), ("quotes-and-backslashes", "it's \\' \\\\'' end\\"),
                   ("closing-bracket", 'x"]; DROP TABLE t; --'), ("back-quotes", "x`]; DROP TABLE t; --\\`"),
                   ("line-breaks-and-controls", "a\nb\rc\td\x07e\x1f\x7f"),
                   ("regex-specials", "$()*+-.;?[]^{|}\\1$1(?:.*)"), ("nul-and-surrogate", "a\0b\ud800c\udfff"),
                   ("accents-and-emoji", "\u00e9t\u00e9 \U0001F600 \u2028"), ("octal-lookalike", "\\000\\0777\\x41")]:
    seed("bigquery_quoting", name, text.encode("utf-16-le", "surrogatepass"))
seed("bigquery_quoting", "large-100000-escapes", ("'\\`]\n" * (SIBLINGS // 5)).encode("utf-16-le"))
# Texts from a MySQL server's metadata, separated by NUL bytes: a collation name, a column's
# character set and collation, a session id to end.
for name, parts in [("server-names", ["utf8mb3_czech_ci", "latin1", "latin1_german2_ci", " 42 "]),
                    ("binary", ["binary", "", "utf8mb3_bin", "0"]),
                    ("dotted", ["utf8_unicode_ci.south_east_asian", "utf8", "utf8_general_ci", "007"]),
                    ("hostile", ["x`; DROP TABLE t", "latin1 COLLATE x", "a'b", "1; DROP TABLE canary"]),
                    ("numbers", ["utf8_bin", "utf8", "utf8_bin", "18446744073709551616"]),
                    ("negative", ["UTF8_BIN", "latin1", "latin1_bin", "-1"]),
                    ("non-ascii", ["latin1_sw\u00e9dish_ci", "\u00e9", "\ud83d\ude00", "\u0661"]),
                    ("one-part", ["utf8mb3_general_ci"])]:
    seed("mysql_server_names", name, "\0".join(parts).encode("utf-8", "surrogatepass"))
seed("mysql_server_names", "large-100000-digits", "\0\0\0" + "9" * SIBLINGS)
# Random logical queries for the query compiler: the first byte picks the dialect (0 PostgreSQL,
# 1 MariaDB, 2 SQLite), each later byte one choice of the query builder in fuzz/query_compiler.cpp.
QUERIES = {
    "filter-hostile-text": [0, 1, 0, 0, 2, 3, 0, 1, 3, 1, 0],
    "filter-backslash-mariadb": [1, 1, 0, 0, 2, 3, 0, 1, 3, 1, 4],
    "filter-nul": [0, 1, 0, 0, 2, 3, 0, 1, 3, 1, 7],
    "count-by-region": [0, 3, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 3, 0],
    "top-10": [0, 5, 0, 0, 2, 0, 0, 3, 1],
    "top-sqlite-nulls": [2, 5, 0, 0, 2, 0, 0, 1, 0],
    "top-above-2-53": [0, 5, 0, 0, 4, 0, 0, 3, 1],
    "inner-join": [0, 6, 0, 0, 0, 1, 0, 1, 0],
    "left-join-across-links": [0, 6, 0, 0, 0, 2, 1, 0, 0],
    "call-of-percent-names": [0, 2, 0, 0, 0, 5, 6, 1, 1, 1, 2, 1, 5, 2, 2],
}
for name, choices in QUERIES.items():
    seed("query_compiler", name, bytes(choices))
queries = __import__("random").Random(49)
for dialect in range(3):
    for index in range(4):
        seed("query_compiler", "random-%d-%d" % (dialect, index),
             bytes([dialect] + [queries.randrange(256) for _ in range(queries.randrange(16, 600))]))
# The Vertica server's session locale, as UTF-16 code units: locales with and without a collation
# after '@', unknown and empty ones, several '@', NULs and surrogates, and a long one.
for name, text in [("binary", "en_US@collation=binary"), ("binary-alone", "@collation=binary"), ("german", "de_DE"),
                   ("other-collation", "de_DE@collation=phonebook"), ("unknown", "xx_YY"), ("empty", ""),
                   ("case", "de_DE@Collation=Binary"), ("two-at", "fr_FR@@collation=binary@x"),
                   ("language-tag", "en-GB"), ("nul-and-surrogate", "en_US\0@collation=binary\ud83d")]:
    seed("vertica_locale", name, text.encode("utf-16-le", "surrogatepass"))
seed("vertica_locale", "large-10000-characters", ("en_US@" * 1700).encode("utf-16-le"))
# BigQuery's OAuth values (token, client id, secret, project, dataset between NULs): plain ones,
# values holding the extras' separators and braces, empty ones, and one long token.
for name, parts in [("plain", ["1//refresh", "client-7", "secret", "sales-42", "events"]),
                    ("separators", ["tok;DRIVER=evil}en", "{id}", "se=cr}{et;", "p;q", "d"]),
                    ("blanks-at-edges", [" tok ", "\tid", "secret ", "", ""]), ("empty-secret", ["t", "c", "", "", ""]),
                    ("missing-parts", ["only-a-token"]), ("non-ascii", ["t\u00f6ken", "\U0001f600", "s", "\u00fc", ""])]:
    seed("bigquery_odbc_extras", name, "\0".join(parts))
seed("bigquery_odbc_extras", "large-100000-token", "\0".join(["a;}" * SIBLINGS, "c", "s", "p", "d"]))
# The standard connections of Salesforce: a join of two objects, a query, documents without names,
# with a name twice, of another root, and a standard connection without a relation.
STANDARD = "<standard-connection name='%s'><relation type='table' name='T%d' table='[T%d]'/></standard-connection>"
seed("salesforce_standard_connections", "join", "<standard-connections><standard-connection name='Opportunities'>"
     "<relation type='join' join='left'><clause type='join'><expression op='='><expression op='[A].[Id]'/>"
     "<expression op='[B].[AccountId]'/></expression></clause><relation type='table' name='A' table='[Account]'"
     " connection='elsewhere'/><relation type='table' name='B' table='[Opportunity]'/></relation>"
     "</standard-connection></standard-connections>")
seed("salesforce_standard_connections", "query", "<standard-connections><standard-connection name='Leads'>"
     "<relation type='text' name='Q'>SELECT Id FROM Lead</relation></standard-connection></standard-connections>")
seed("salesforce_standard_connections", "nameless", "<standard-connections><standard-connection>"
     "<relation type='table' name='A' table='[A]'/></standard-connection></standard-connections>")
seed("salesforce_standard_connections", "twice", "<standard-connections>" + STANDARD % ("x", 1, 1)
     + STANDARD % ("x", 2, 2) + "</standard-connections>")
seed("salesforce_standard_connections", "other-root", "<datasource><standard-connection name='a'/></datasource>")
seed("salesforce_standard_connections", "no-relation",
     "<standard-connections><standard-connection name='empty'/></standard-connections>")
seed("salesforce_standard_connections", "large-40000-connections", "<standard-connections>"
     + "".join(STANDARD % (index, index, index) for index in range(40000)) + "</standard-connections>")
# A workbook's UNC path, as UTF-16 code units: a plain one, a secure host, the host alone, and
# paths that are not UNC or whose host holds what no host holds.
for name, text in [("plain", "\\\\host\\site\\book.xlsx"), ("secure", "\\\\host@SSL\\a\\b"), ("host-only", "\\\\host"),
                   ("ssl-only", "\\\\@SSL\\a"), ("not-unc", "C:\\books\\a.xlsx"), ("web", "http://host/a"),
                   ("query-in-host", "\\\\host?x=1\\a"), ("blank-in-host", "\\\\ho st\\a"), ("empty", ""),
                   ("nul-and-surrogate", "\\\\h\0st\\\ud83d")]:
    seed("workbook_unc_path", name, text.encode("utf-16-le", "surrogatepass"))
seed("workbook_unc_path", "large-100000-parts", ("\\\\host" + "\\a" * SIBLINGS).encode("utf-16-le"))
# Stored Google Analytics dates and range kinds.
for name, text in [("date", "2024-02-29"), ("not-a-leap-day", "2023-02-29"), ("long-year", "12024-01-01"),
                   ("short-month", "2024-1-01"), ("range-kind", "3"), ("negative", "-1"), ("plus", "+3"),
                   ("overflow", "99999999999"), ("empty", ""), ("invalid-utf8", b"\xff3")]:
    seed("google_analytics_dates", name, text)
# Data source names as the driver manager lists them: UTF-8 bytes, Latin-1 bytes, and ASCII.
for name, text in [("utf8", "Sales \u00dcbersicht".encode("utf-8")), ("latin1", "Sales \u00dc".encode("latin-1")),
                   ("ascii", b"warehouse"), ("four-byte", "\U0001f600".encode("utf-8")), ("overlong", b"\xc0\xaf"),
                   ("surrogate", b"\xed\xa0\x80"), ("empty", b"")]:
    seed("odbc_listed_names", name, text)
seed("odbc_listed_names", "large-100000-units", "\u00dc".encode("utf-8") * SIBLINGS)
# Composite's catalogue filters as UTF-16 code units: quotes to double, LIKE patterns, the
# no-catalog entry, and a NUL.
for name, text in [("plain", "sales"), ("quote", "O'Brien's"), ("injection", "x' OR '1'='1"),
                   ("only-quotes", "''''"), ("pattern", "cat%_"), ("no-catalog", "(none)"), ("empty", ""),
                   ("line-breaks", "a\nb\r\n"), ("nul-and-surrogate", "s\0'\ud83d")]:
    seed("composite_catalogue_filters", name, text.encode("utf-16-le", "surrogatepass"))
seed("composite_catalogue_filters", "large-100000-quotes", ("'" * SIBLINGS).encode("utf-16-le"))
