/*
 * Answers the synchronisation's requests from built-in fixtures on the server's thread while the
 * test thread reshapes the answers. Every request passes through `answer`: the fixture for "METHOD
 * resource" comes first, then a `setReply` override, then any matching `setReplyWhen` entries, and
 * last any active fault. All tables are shared between the two threads and guarded by one mutex.
 * The server records requests itself, and `journal` renders them relative to the prefix.
 */
#pragma once

// The data-exchange service as a real HTTP server on 127.0.0.1: every
// resource the synchronisation uses answers from small fixtures, every request
// lands in a journal, and any resource can be made to fail on demand.

#include "tests/net/fake_http_server.h"
#include "tests/net/zip_test_support.h"

#include <QHash>
#include <QStringList>
#include <mutex>

namespace vorn::synctest {

using nettest::ReceivedRequest;
using nettest::Reply;

// What a resource does instead of its fixture.
enum class Fault { Status401, Status404, Status409, Status500, Cut, Slow, NotJson, DamagedZip };

class FakeService {
public:
    static constexpr char kUser[] = "ann";
    static constexpr char kPassword[] = "secret";
    static constexpr char kToken[] = "tok";
    static constexpr char kPhotoBytes[] = "JPEG-bytes-of-a-photo";
    // The ids of the two assigned programs, GUIDs as the service gives them.
    static constexpr const char* kProgramIds[] = {"9b2d1a4e-0c3f-4b8a-9e61-2f5a7c3d1e01",
                                                  "9b2d1a4e-0c3f-4b8a-9e61-2f5a7c3d1e02"};

    FakeService() {
        // The handler captures `this`, so it must not outlive the object. The server member is
        // declared last and is destroyed first, which stops its thread before the tables go.
        server.setHandler([this](const ReceivedRequest& request) { return answer(request); });
    }

    QString url() const { return server.baseUrl(); }

    // "METHOD resource?query" of every request, resource relative to "/zqx/v1/".
    QStringList journal() const {
        QStringList lines;
        for (const ReceivedRequest& r : server.requests())
            lines << QString::fromLatin1(r.method + ' ' + r.target.mid(kPrefix.size()));
        return lines;
    }
    std::vector<ReceivedRequest> requests() const { return server.requests(); }
    ReceivedRequest lastRequest() const { return server.lastRequest(); }
    void clearJournal() { server.clearRequests(); }

    // Makes the next `times` requests of `resource` (any method) fail; -1: all.
    void fail(const QByteArray& resource, Fault fault, int times = -1) {
        std::lock_guard lock(m_mutex);
        // A second call for the same resource replaces the earlier fault and its remaining count.
        m_faults[resource] = {fault, times};
    }
    void heal(const QByteArray& resource) {
        std::lock_guard lock(m_mutex);
        m_faults.remove(resource);
    }
    // Replaces the fixture of "METHOD resource".
    void setReply(const QByteArray& method, const QByteArray& resource, const Reply& reply) {
        std::lock_guard lock(m_mutex);
        m_replies[method + ' ' + resource] = reply;
    }
    // Replaces the fixture of "METHOD resource" for requests whose query holds `queryPart`.
    void setReplyWhen(const QByteArray& method, const QByteArray& resource, const QByteArray& queryPart,
                      const Reply& reply) {
        std::lock_guard lock(m_mutex);
        m_queryReplies.append({method + ' ' + resource, queryPart, reply});
    }
    // Runs on the server's thread for each request of `resource`, before the answer.
    void onRequest(const QByteArray& resource, std::function<void()> hook) {
        std::lock_guard lock(m_mutex);
        m_hooks[resource] = std::move(hook);
    }
    // Runs on the server's thread for every request, before the answer.
    void onEveryRequest(std::function<void()> hook) {
        std::lock_guard lock(m_mutex);
        m_everyHook = std::move(hook);
    }

    static QByteArray catalogZip() {
        return nettest::makeStoredZip(
            {{"Lighting.csv", "{A},1,2,3,4,\"{}\"\r\n"}, {"searchIndex.csv", "lamp,Lighting,{A},,Lamp\r\n"}});
    }

private:
    static inline const QByteArray kPrefix = "/zqx/v1/";

    struct Failure {
        Fault fault;
        int times;
    };

    // Only `Slow` keeps the normal answer, delayed; every other fault discards it.
    static Reply faultReply(Fault fault, const Reply& normal) {
        switch (fault) {
        case Fault::Status401:
            return Reply::json("{\"message\":\"denied\"}", 401, "Unauthorized");
        case Fault::Status404:
            return Reply::json("{\"message\":\"missing\"}", 404, "Not Found");
        case Fault::Status409:
            return Reply::json("{\"message\":\"locked\"}", 409, "Conflict");
        case Fault::Status500:
            return Reply::json("{\"message\":\"broken\"}", 500, "Internal Server Error");
        case Fault::Cut: {
            Reply cut;
            cut.cut = true;
            return cut;
        }
        case Fault::Slow: {
            Reply slow = normal;
            slow.delayMs = 60000;
            return slow;
        }
        case Fault::NotJson:
            return Reply{200, "OK", "text/html", "<html>maintenance</html>", 0, false};
        case Fault::DamagedZip: {
            // The first entry's content changes: its checksum no longer fits.
            QByteArray zip = catalogZip();
            // The zip is stored without compression, so the entry's content appears literally.
            // Changing its first byte leaves the stored checksum unchanged, so it no longer
            // matches the content.
            zip[zip.indexOf("{A},1")] = 'X';
            return Reply{200, "OK", "application/zip", zip, 0, false};
        }
        }
        return normal;
    }

    Reply answer(const ReceivedRequest& request) {
        const QByteArray resource = request.path().mid(kPrefix.size());
        std::function<void()> hook;
        std::function<void()> everyHook;
        // The fixture is built outside the lock; it reads only the request and constants.
        Reply reply = fixture(request.method, resource, request);
        {
            std::lock_guard lock(m_mutex);
            everyHook = m_everyHook;
            if (m_replies.contains(request.method + ' ' + resource))
                reply = m_replies.value(request.method + ' ' + resource);
            // Entries are checked in the order they were added, and a later match overwrites an
            // earlier one, so the last added matching entry wins.
            for (const QueryReply& q : m_queryReplies)
                if (q.key == request.method + ' ' + resource && request.query().contains(q.queryPart))
                    reply = q.reply;
            hook = m_hooks.value(resource);
            auto failure = m_faults.find(resource);
            // A count of 0 leaves the entry in the table but inactive. A count of -1 is never
            // decremented, so the fault stays on until `heal`.
            if (failure != m_faults.end() && failure->times != 0) {
                if (failure->times > 0) --failure->times;
                reply = faultReply(failure->fault, reply);
            }
        }
        // Hooks run after the lock is released, so a hook can call `fail`, `heal` or `setReply`
        // without deadlocking on the non-recursive mutex.
        if (everyHook) everyHook();
        if (hook) hook();
        return reply;
    }

    static Reply fixture(const QByteArray& method, const QByteArray& resource,
                         const ReceivedRequest& request) {
        const QByteArray key = method + ' ' + resource;
        if (key == "POST Tokens/Token") {
            // The credentials are matched as literal substrings of the body, so they must be
            // written without spaces around the colon to be accepted.
            if (!request.body.contains(QByteArray("\"userName\":\"") + kUser + "\"") ||
                !request.body.contains(QByteArray("\"passWord\":\"") + kPassword + "\""))
                return Reply::json("{\"message\":\"denied\"}", 401, "Unauthorized");
            return Reply::json(QByteArray("{\"token\":\"") + kToken +
                               "\",\"userID\":\"u1\",\"fullName\":\"Ann Auditor\"}");
        }
        if (key == "DELETE Tokens/Token") return Reply::json("{}");
        if (key == "GET Users/User")
            return Reply::json(
                "{\"userName\":\"ann\",\"fullName\":\"Ann Auditor\",\"email\":\"ann@example.org\","
                "\"ExternalSystemUserID\":\"ext-1\",\"id\":\"u1\"}");
        if (key == "GET ValueListTypes")
            return Reply::json(
                "[{\"ClassIdentifier\":\"Color\",\"ColumnName\":\"S100_1\",\"DataType\":\"String\"}]");
        if (key == "GET AreaItemTypes/MappingGroups")
            return Reply::json(
                "[{\"MappingModule\":\"Lighting\",\"ClassMappings\":[{\"TargetType\":\"IBF_AreaItem\","
                "\"ClassIdentifier\":\"Lamp\",\"IsControl\":false,\"Properties\":[{\"Name\":"
                "\"Watts\",\"ColumnName\":\"F1\",\"DataType\":\"Double\"}]}]}]");
        if (key == "GET ValueListItems")
            return Reply::json("[{\"ClassIdentifier\":\"Color\",\"id\":\"v1\",\"StringValue\":\"Red\"}]");
        if (key == "GET AreaItems/AreaItemsForUserAsZIP")
            return Reply{200, "OK", "application/zip", catalogZip(), 0, false};
        if (key == "GET AreaItems/ListHash") return Reply::json("{\"hash\":\"h-1\"}");
        if (key == "GET AreaItems/AllAreaItemCounts")
            return Reply::json(
                "[{\"typeName\":\"AreaItem\",\"name\":\"Lamp\",\"tag\":\"\",\"navigationItem\":\"\","
                "\"count\":1}]");
        if (key == "GET AreaItems/AreaItemSearchAndPage")
            return Reply::json("{\"items\":[{\"ID\":\"{A}\"}]}");
        if (key == "GET Programs" || key == "GET Programs/AssignedPrograms")
            return Reply::json("[{\"id\":\"" + QByteArray(kProgramIds[0]) +
                               "\",\"title\":\"Lighting 2026\",\"description\":\"Retrofit\"},{\"id\":\"" +
                               kProgramIds[1] + "\",\"title\":\"Heating\",\"description\":\"\"}]");
        if (key == "GET Programs/Program" || key == "GET Programs/ProgramCompressed")
            return Reply::json(
                "{\"title\":\"Lighting 2026\",\"description\":\"Retrofit\",\"isMultiFamily\":true}");
        if (key == "GET Files/AssignedFiles")
            return Reply::json(
                "[{\"id\":\"f1\",\"programID\":\"" + QByteArray(kProgramIds[0]) +
                "\",\"fileInfo\":{\"fileId\":\"f1\",\"fileType\":"
                "\"SiteAssessmentData\",\"owner\":{\"userID\":\"u1\"},\"AssignedTo\":[{\"userID\":\"u1\"}],"
                "\"SITEASSESSMENTDATE\":\"2026-12-01T09:00:00.000Z\"},\"clientInfo\":{\"company\":\"Acme\"},"
                "\"fileStatistics\":{\"areaCount\":2,\"AuditEnergyUsageGas\":1.5},\"buildingInfo\":"
                "{\"YearBuilt\":1990,\"RealPowerDensities\":[{\"Tag\":\"LPD\",\"Value\":0.9}]},"
                "\"utilities\":[{\"name\":\"Gas\",\"cost\":12.5}],\"proposals\":[],\"documents\":"
                "[{\"name\":\"Contract\",\"pages\":[\"a\",\"b\"],\"isSigned\":true,\"numberOfPages\":2}]}]");
        if (key == "GET Files/File")
            return Reply::json("{\"$typename\":\"IBF_File\",\"$id\":1,\"$selfcontained\":true,"
                               "\"ID\":\"{6F9619FF-8B86-D011-B42D-00C04FC964FF}\"}");
        if (key == "POST Files/PostOrPutFile" || key == "PUT Files/PutFailedFile")
            return Reply::json("{\"ID\":\"F-REMOTE-1\"}");
        if (key == "GET Photos/Photo")
            return Reply::json("{\"name\":\"portal://a.jpg\",\"data\":\"" +
                               QByteArray(kPhotoBytes).toBase64().insert(8, "\\r\\n") + "\"}");
        if (key == "PUT Photos/Photo" || key == "PUT Photos/PhotoZip" ||
            key == "PUT FileActivities/Activity" || key == "PUT Email" || key == "POST Users/User")
            return Reply::json("{}");
        // Any resource without a fixture answers 404, so a request to an unexpected resource fails
        // visibly instead of succeeding silently.
        return Reply::json("{\"message\":\"no such resource\"}", 404, "Not Found");
    }

    mutable std::mutex m_mutex; // before the server: its thread reads the tables
    QHash<QByteArray, Failure> m_faults;
    QHash<QByteArray, Reply> m_replies;
    struct QueryReply {
        QByteArray key;
        QByteArray queryPart;
        Reply reply;
    };
    QList<QueryReply> m_queryReplies;
    QHash<QByteArray, std::function<void()>> m_hooks;
    std::function<void()> m_everyHook;
    nettest::FakeHttpServer server;
};

} // namespace vorn::synctest
