#include "domain/store/local_database.h"

#include "domain/app_log.h"
#include "domain/entities/anchor.h"
#include "domain/entities/area_item.h"
#include "domain/paths.h"
#include "domain/reflection.h"
#include "domain/store/object_hash.h"
#include "domain/store/secret_text.h"
#include "domain/store/settings.h"
#include "platform/orm/global_configs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <mutex>
#include <vector>

namespace vorn {

TLocalDatabase* objectStore = nullptr;

namespace {

// How long a statement waits for another process's lock on the file. The window
// appears only after the store has opened, so the start waits no longer than this.
constexpr int kBusyTimeoutMs = 5000;

AreaItemGraphReader& graphReader() {
    static AreaItemGraphReader reader;
    return reader;
}

// Restores foreign-key enforcement when a clear operation ends, also on failure.
class ForeignKeysOff {
public:
    explicit ForeignKeysOff(orm::TSQLiteNativeConnectionAdapter& adapter) : m_adapter(adapter) {
        m_adapter.DisableForeignKeys();
    }
    ~ForeignKeysOff() {
        try {
            m_adapter.EnableForeignKeys();
        } catch (...) {
            // A destructor must not throw; the next statement reports a broken connection.
        }
    }
    ForeignKeysOff(const ForeignKeysOff&) = delete;
    ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;

private:
    orm::TSQLiteNativeConnectionAdapter& m_adapter;
};

// Start positions and lengths of the first `count` fields of a catalog line:
// comma as the only separator, a field may be enclosed in double quotes (a
// doubled quote inside stands for one). Stops early at the end of the line.
struct FieldSpan {
    qsizetype start = 0;
    qsizetype end = 0; // one past the field's last character (its closing quote included)
    QString text;
};

std::vector<FieldSpan> leadingFields(const QString& line, int count) {
    std::vector<FieldSpan> fields;
    qsizetype pos = 0;
    const qsizetype size = line.size();
    while (static_cast<int>(fields.size()) < count && pos <= size) {
        FieldSpan field;
        field.start = pos;
        if (pos < size && line[pos] == u'"') {
            ++pos;
            while (pos < size) {
                if (line[pos] == u'"') {
                    if (pos + 1 < size && line[pos + 1] == u'"') {
                        field.text += u'"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field.text += line[pos++];
            }
            // Anything between the closing quote and the next separator belongs to the field.
            while (pos < size && line[pos] != u',')
                field.text += line[pos++];
        } else {
            while (pos < size && line[pos] != u',')
                field.text += line[pos++];
        }
        field.end = pos;
        fields.push_back(std::move(field));
        if (pos >= size) break;
        ++pos; // the separator
    }
    return fields;
}

struct Notices {
    std::mutex mutex;
    QStringList list;
};

Notices& rebuildNotices() {
    static Notices notices;
    return notices;
}

QString documentsFolder() {
    QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty()) path = QDir::home().filePath(QStringLiteral("Documents"));
    return path;
}

} // namespace

// ---------------------------------------------------------------------------
// TTarvickObjectManager

orm::Entity* TTarvickObjectManager::GetManagedInstance(orm::Entity* object) const {
    if (!object) return nullptr;
    const orm::EntityDescriptor* d = const_cast<TTarvickObjectManager*>(this)->Explorer().classOf(*object);
    if (!d) return nullptr;
    return FindMapped(*d, const_cast<TTarvickObjectManager*>(this)->Explorer().GetIdValue(*object));
}

orm::Entity* TTarvickObjectManager::GetManagedInstanceForAssociations(orm::Entity* object) {
    if (!object) return nullptr;
    const orm::EntityDescriptor& d = Explorer().descriptorOf(*object);
    for (const orm::MemberDescriptor* m : d.members()) {
        if (m->kind == orm::MemberKind::Reference) {
            orm::ProxyBase& proxy = m->reference->proxy(*object);
            orm::Entity* target = proxy.peek();
            if (!target) continue;
            orm::Entity* managed = GetManagedInstance(target);
            if (managed && managed != target) proxy.setEntity(managed);
        } else if (m->kind == orm::MemberKind::List) {
            orm::ListProxyBase& list = m->list->list(*object);
            QList<orm::Entity*> elements;
            bool changed = false;
            for (qsizetype i = 0; i < list.entityCount(); ++i) {
                orm::Entity* element = list.entityAt(i);
                orm::Entity* managed = GetManagedInstance(element);
                if (managed && managed != element) {
                    element = managed;
                    changed = true;
                }
                elements.append(element);
            }
            if (!changed) continue;
            list.clearEntities();
            for (orm::Entity* e : elements)
                list.appendEntity(e);
        }
    }
    return object;
}

bool TTarvickObjectManager::IsObjectChanged(orm::Entity* object) const {
    if (!object || !IsMapped(object) || !GetOldState(object)) return true;
    return IsChanged(object);
}

// ---------------------------------------------------------------------------
// TLocalDatabase

void RegisterLocalStoreEntities() {
    RegisterBuildingFoundationEntities();
    RegisterSettingsEntities();
    InstallObjectHash();
}

QString GetIDEPath() {
    return QDir(documentsFolder()).filePath(QStringLiteral("VORNIDE"));
}

QString LocalDatabase::GetCSVPath() {
    return QDir(GetIDEPath()).filePath(QStringLiteral("CSV"));
}

TLocalDatabase::TLocalDatabase() : m_ownerThread(QThread::currentThread()) {
    const QString folder = GetIDEPath();
    if (!QDir().mkpath(folder))
        throw EDataFolderError(
            QStringLiteral("Cannot create the folder \"%1\"").arg(QDir::toNativeSeparators(folder)));
    m_adapter = std::make_unique<orm::TSQLiteNativeConnectionAdapter>(
        QDir(folder).filePath(QStringLiteral("VORNIDE.sdb")));
    open();
}

TLocalDatabase::TLocalDatabase(const QString& fileName) : m_ownerThread(QThread::currentThread()) {
    m_adapter = std::make_unique<orm::TSQLiteNativeConnectionAdapter>(fileName);
    open();
}

TLocalDatabase::~TLocalDatabase() {
    // The managed entities go before the connection they were read from.
    m_objectManager.reset();
    m_databaseManager.reset();
    m_adapter.reset();
}

const QString& TLocalDatabase::fileName() const {
    return m_adapter->fileName();
}

void TLocalDatabase::open() {
    orm::TGlobalConfigs& configs = orm::TGlobalConfigs::GetInstance();
    configs.MaxEagerFetchDepth = 1;
    configs.DefaultStringColWidth = 100;
    RegisterLocalStoreEntities();

    const QFileInfo file(m_adapter->fileName());
    const bool existed = file.exists();
    // SQLite opens a file it may not write read-only without a word; the first
    // save would then fail far from here, without naming the file.
    if (existed && !file.isWritable())
        throw orm::ESQLiteException(
            QStringLiteral("The local database \"%1\" cannot be opened: the file is read-only")
                .arg(QDir::toNativeSeparators(m_adapter->fileName())));
    m_adapter->Connect();
    try {
        prepareSchema(existed);
    } catch (const ELocalDatabaseInUse&) {
        throw;
    } catch (const orm::ESQLiteException& e) {
        // SQLite's own text names neither the file nor what was being done with it; the
        // statement that met the fault, which a failed preparation puts first, means
        // nothing to a user.
        QString reason = m_adapter->lastErrorText();
        if (reason.isEmpty() || !e.message().endsWith(reason)) reason = e.message();
        // The wait for the lock is over: whether another program still holds
        // it is asked without waiting again.
        if (heldElsewhere(0)) raiseInUse(reason);
        throw orm::ESQLiteException(QStringLiteral("The local database \"%1\" cannot be opened: %2")
                                        .arg(QDir::toNativeSeparators(m_adapter->fileName()), reason));
    }
    protectClearSecrets();
    m_objectManager = std::make_unique<TTarvickObjectManager>(*m_adapter);
}

void TLocalDatabase::protectClearSecrets() {
    // A password stored before secrets were kept encrypted would otherwise stay
    // readable in the file until the account is next saved.
    struct ClearValue {
        QString table;
        QString column;
        qint64 row;
        QString value;
    };
    static const char* const kSecretColumns[][2] = {{"QOSETTINGS", "IBLITE_PASSWORD"},
                                                    {"QOUSER_DATA", "EXTERNAL_SYSTEM_USER_PWD"}};
    try {
        std::vector<ClearValue> clear;
        for (const auto& [table, column] : kSecretColumns) {
            orm::Statement read =
                m_adapter->prepare(QStringLiteral("SELECT rowid, \"%1\" FROM \"%2\"").arg(column, table));
            while (read.step()) {
                const QString value = orm::sql::readText(read.handle(), 1);
                if (!secrets::IsProtected(value))
                    clear.push_back({table, column, orm::sql::readInt(read.handle(), 0), value});
            }
        }
        if (clear.empty()) return; // the usual case: no write, no lock
        orm::TSQLiteNativeConnectionAdapter::Transaction tx(*m_adapter);
        for (const ClearValue& c : clear)
            m_adapter->Execute(
                QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE rowid = ?").arg(c.table, c.column),
                {secrets::Protect(c.value), c.row});
        tx.Commit();
    } catch (const Exception&) {
        // A file that cannot be written or a key that cannot be had: the values stay as
        // they are, are still read, and are encrypted when the account is next saved.
    }
}

void TLocalDatabase::prepareSchema(bool existed) {
    // A file another process keeps locked is reported as such (and left as it is).
    m_adapter->SetBusyTimeout(kBusyTimeoutMs);
    m_adapter->EnableForeignKeys();
    m_databaseManager = std::make_unique<orm::TDatabaseManager>(*m_adapter);
    if (!existed) m_databaseManager->BuildDatabase();

    if (!m_databaseManager->ValidateDatabase()) {
        QString reason;
        try {
            m_databaseManager->UpdateDatabase();
            if (!m_databaseManager->ValidateDatabase())
                reason = m_databaseManager->ValidationErrors().join(QStringLiteral("; "));
        } catch (const orm::ESQLiteException&) {
            throw; // busy, I/O, a damaged file: nothing says the schema itself is at fault
        } catch (const Exception& e) {
            reason = e.message(); // the stored schema cannot be brought up to date
        }
        if (!reason.isEmpty()) rebuildAside(reason);
    }
}

bool TLocalDatabase::heldElsewhere(int waitMs) {
    bool held = false;
    m_adapter->SetBusyTimeout(waitMs);
    try {
        m_adapter->Execute(QStringLiteral("BEGIN EXCLUSIVE"));
        m_adapter->Execute(QStringLiteral("ROLLBACK"));
    } catch (const orm::ESQLiteException&) {
        held = m_adapter->lastErrorWasBusy();
    }
    m_adapter->SetBusyTimeout(kBusyTimeoutMs);
    return held;
}

void TLocalDatabase::raiseInUse(const QString& reason) {
    const QString text = QStringLiteral("The local database \"%1\" cannot be opened: %2")
                             .arg(QDir::toNativeSeparators(m_adapter->fileName()), reason);
    Log(TLogType::ltExcept, text);
    throw ELocalDatabaseInUse(text);
}

void TLocalDatabase::rebuildAside(const QString& reason) {
    // The old file is kept under a time-stamped name, so nothing is lost. It
    // is moved only under an exclusive lock: another program reading or
    // writing it would go on in the kept file and lose its work.
    const QString file = m_adapter->fileName();
    m_databaseManager.reset();
    try {
        m_adapter->Execute(QStringLiteral("BEGIN EXCLUSIVE"));
    } catch (const orm::ESQLiteException&) {
        if (m_adapter->lastErrorWasBusy()) raiseInUse(m_adapter->lastErrorText());
        throw;
    }
    const QString aside = file + u'.' +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                          QStringLiteral(".bak");
    if (!QFile::rename(file, aside)) {
        m_adapter->Disconnect();
        throw ELocalDatabaseError(
            QStringLiteral("The local database \"%1\" cannot be updated (%2) and cannot be "
                           "moved aside to \"%3\"")
                .arg(file, reason, aside));
    }
    // Closing ends the transaction and its lock.
    m_adapter->Disconnect();
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::rename(file + QLatin1String(suffix), aside + QLatin1String(suffix));
    m_rebuilt = true;
    m_rebuildNotice =
        QStringLiteral("The local database could not be brought up to date (%1). It was started "
                       "anew; the old file is kept as \"%2\".")
            .arg(reason, QDir::toNativeSeparators(aside));
    Log(TLogType::ltExcept, m_rebuildNotice);
    {
        std::lock_guard lock(rebuildNotices().mutex);
        rebuildNotices().list.append(m_rebuildNotice);
    }
    m_adapter->Connect();
    m_adapter->EnableForeignKeys();
    m_databaseManager = std::make_unique<orm::TDatabaseManager>(*m_adapter);
    m_databaseManager->BuildDatabase();
}

QStringList TLocalDatabase::RebuildNotices() {
    std::lock_guard lock(rebuildNotices().mutex);
    return rebuildNotices().list;
}

TLocalDatabase::ThreadHandOver::ThreadHandOver(TLocalDatabase& store)
    : m_store(store), m_previous(store.m_ownerThread.exchange(QThread::currentThread())) {}

TLocalDatabase::ThreadHandOver::~ThreadHandOver() {
    m_store.m_ownerThread.store(m_previous);
}

#ifdef VORN_STORE_THREAD_CHECK
namespace {
QByteArray threadName(const QThread* thread) {
    QByteArray name = QByteArray::number(reinterpret_cast<quintptr>(thread), 16).prepend("0x");
    if (!thread) return name;
    if (QCoreApplication::instance() && thread == QCoreApplication::instance()->thread())
        name.prepend("main ");
    else if (!thread->objectName().isEmpty())
        name.prepend(thread->objectName().toUtf8() + ' ');
    return name;
}
} // namespace

void TLocalDatabase::CheckThread() const {
    const QThread* owner = m_ownerThread.load();
    const QThread* current = QThread::currentThread();
    if (owner == current) return;
    // Two threads on one object manager corrupt its identity map and its
    // statements: stop here rather than let the data suffer later.
    qFatal("The local database \"%s\" is used from thread %s while thread %s owns it",
           qUtf8Printable(m_adapter->fileName()), threadName(current).constData(),
           threadName(owner).constData());
}
#endif

void TLocalDatabase::ClearObjectManager() {
    CheckThread();
    m_objectManager->Clear();
    m_objectManager.reset();
    m_objectManager = std::make_unique<TTarvickObjectManager>(*m_adapter);
    ++m_generation;
}

void TLocalDatabase::removeAllOf(const orm::EntityDescriptor& entityClass) {
    orm::TMappingExplorer& explorer = m_objectManager->Explorer();
    if (!entityClass.isEntity || !explorer.hasTable(entityClass)) return;
    QList<orm::Entity*> objects = m_objectManager->FindAll(entityClass);
    for (orm::Entity* object : objects) {
        try {
            m_objectManager->Remove(object);
        } catch (const Exception&) {
            // A row that cannot be removed is skipped; the rest still go.
        }
    }
    objects.clear();
    m_objectManager->Flush();
}

void TLocalDatabase::ClearSpecificBOList(const orm::EntityDescriptor& entityClass) {
    CheckThread();
    ClearObjectManager();
    ForeignKeysOff off(*m_adapter);
    removeAllOf(entityClass);
}

bool TLocalDatabase::qualifiesForUserDataClear(const orm::EntityDescriptor& entityClass) const {
    return entityClass.isEntity && m_objectManager->Explorer().hasTable(entityClass) &&
           !IsSysTable(entityClass) && !IsPtlTable(entityClass) && !IsLibraryObjectTable(entityClass) &&
           entityClass.className != QLatin1String(TBOTableHash::staticClassName());
}

qint64 TLocalDatabase::storedRowCount(const orm::EntityDescriptor& entityClass) {
    const orm::TableMapping& table = m_objectManager->Explorer().table(entityClass);
    orm::Statement stmt = m_adapter->prepare(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table.table));
    return stmt.step() ? orm::sql::readInt(stmt.handle(), 0) : 0;
}

void TLocalDatabase::ClearAllNonLibraryObjects() {
    CheckThread();
    ClearObjectManager();
    std::vector<const orm::EntityDescriptor*> qualifying;
    {
        ForeignKeysOff off(*m_adapter);
        const orm::EntityDescriptor* anchor = GetAnchorClass();
        if (anchor && qualifiesForUserDataClear(*anchor)) removeAllOf(*anchor);
        for (const orm::EntityDescriptor* d : m_objectManager->Explorer().mappedClasses()) {
            if (!qualifiesForUserDataClear(*d)) continue;
            qualifying.push_back(d);
            removeAllOf(*d);
        }
    }
    qint64 remaining = 0;
    for (const orm::EntityDescriptor* d : qualifying)
        remaining += storedRowCount(*d);
    if (remaining > 0) throw ELocalDatabaseError(QStringLiteral("Anchor not completely cleared"));
}

void TLocalDatabase::ClearLibrary() {
    CheckThread();
    m_objectManager->Clear();
    m_objectManager.reset();
    {
        ForeignKeysOff off(*m_adapter);
        m_databaseManager->DestroyDatabase();
        m_databaseManager->BuildDatabase();
    }
    m_objectManager = std::make_unique<TTarvickObjectManager>(*m_adapter);
    ++m_generation;
}

bool TLocalDatabase::IsSysTable(const orm::EntityDescriptor& entityClass) {
    const QString& name = entityClass.className;
    return name == u"TIBF_AreaItem" || name == u"TIBF_Program" || name == u"TIBF_ValueList";
}

bool TLocalDatabase::IsPtlTable(const orm::EntityDescriptor& entityClass) {
    return TRttiInstanceHelper::IsDefined<MobileTreatAsPicklistAttribute>(entityClass) ||
           TRttiInstanceHelper::IsDefined<ValueListBOAttribute>(entityClass);
}

bool TLocalDatabase::IsLibraryObjectTable(const orm::EntityDescriptor& entityClass) {
    return entityClass.inheritsFrom(TIBF_AreaItem::descriptor());
}

// ---------------------------------------------------------------------------
// Catalog items

void SetAreaItemGraphReader(AreaItemGraphReader reader) {
    graphReader() = std::move(reader);
}

orm::Entity* TDeSerializeStringToAreaItem::DoFindObject(const orm::EntityDescriptor& entityClass,
                                                        const QUuid&) {
    return orm::TMappingExplorer::Default().CreateInstance(entityClass);
}

TIBF_AreaItem* TDeSerializeStringToAreaItem::DeSerializeStringToAreaItem(const QString& text) {
    QByteArray base64 = text.toLatin1();
    base64.replace('\r', QByteArray()).replace('\n', QByteArray());
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw ELocalDatabaseError(QStringLiteral("Invalid Base64 text of a catalog item"));
    if (!graphReader()) throw ELocalDatabaseError(QStringLiteral("No entity-graph reader is installed"));
    orm::Entity* root = graphReader()(*decoded);
    if (!root) return nullptr;
    auto* item = dynamic_cast<TIBF_AreaItem*>(root);
    if (!item) {
        orm::TMappingExplorer::Default().DeleteGraph(root);
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    }
    return item;
}

void AreaItemGraphDeleter::operator()(TIBF_AreaItem* item) const {
    orm::TMappingExplorer::Default().DeleteGraph(item);
}

TIBF_AreaItem* GetAreaItemObject(const QUuid& id, const QString& className) {
    try {
        const QString path =
            FileInFolderIgnoringCase(LocalDatabase::GetCSVPath(), className + QStringLiteral(".csv"));
        if (!IsPlainFileName(className) || !QFileInfo::exists(path)) return nullptr;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return nullptr;
        const QString idText = id.toString(QUuid::WithBraces).toUpper();
        bool firstLine = true;
        while (!file.atEnd()) {
            QString line = QString::fromUtf8(file.readLine());
            // A byte-order mark belongs to the file, not to the first item's id.
            if (firstLine && line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
            firstLine = false;
            while (line.endsWith(u'\n') || line.endsWith(u'\r'))
                line.chop(1);
            if (line.isEmpty()) continue;
            const std::vector<FieldSpan> fields = leadingFields(line, 5);
            if (fields.empty() || fields.front().text.toUpper() != idText) continue;
            // The sixth field runs raw to the end of the line: skip the separator
            // and its opening quote, drop the closing quote.
            if (fields.size() < 5) return nullptr;
            const qsizetype from = fields[4].end + 2;
            const qsizetype length = line.size() - from - 1;
            if (length < 0) return nullptr;
            const QString json = line.mid(from, length);
            TDeSerializeStringToAreaItem reader;
            return reader.DeSerializeStringToAreaItem(QString::fromLatin1(json.toUtf8().toBase64()));
        }
    } catch (...) {
        // Every failure of reading or decoding answers none.
    }
    return nullptr;
}

} // namespace vorn
