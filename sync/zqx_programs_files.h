#pragma once

// Resource classes of the programs and audit files, with their service data
// objects. Both work through the shared connection.

#include "domain/case_helpers.h"
#include "domain/json/json_mapping.h"
#include "domain/json/program_shapes.h"
#include "sync/zqx_token.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace vorn {
class TIBF_File;
}

namespace vorn::sync {

struct TZQXModel_ProgramDescriptor {
    QString id;
    QString title;
    QString description;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("id", self.id);
        v.field("title", self.title);
        v.field("description", self.description);
    }
    static TZQXModel_ProgramDescriptor FromJson(const json::Value& object);
};

struct TZQXModel_UserAssignment {
    QString userID;
    template <class Self, class V> static void mapJson(Self& self, V& v) { v.field("userID", self.userID); }
};

struct TZQXModel_FileInfo {
    QString fileId;
    QString fileType;
    QString fileState;
    QString lastUpdated;
    TZQXModel_UserAssignment owner;
    std::vector<TZQXModel_UserAssignment> AssignedTo;
    std::vector<TZQXModel_UserAssignment> VisibleTo;
    // The one member without a fixed JSON name: written as
    // "siteAssessmentDate", read under its name in any letter case.
    QString SiteAssessmentDate;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("fileId", self.fileId);
        v.field("fileType", self.fileType);
        v.field("fileState", self.fileState);
        v.field("lastUpdated", self.lastUpdated);
        v.field("owner", self.owner);
        v.field("AssignedTo", self.AssignedTo);
        v.field("VisibleTo", self.VisibleTo);
        if constexpr (std::is_same_v<V, shapes::detail::ObjectReader>)
            self.SiteAssessmentDate = ReadSiteAssessmentDate(v.object());
        else
            v.field("siteAssessmentDate", self.SiteAssessmentDate);
    }
    static QString ReadSiteAssessmentDate(const json::Value& object);
};

struct TZQXModel_FileClientInfo {
    QString company, street, state, city, zip;
    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("company", self.company);
        v.field("street", self.street);
        v.field("state", self.state);
        v.field("city", self.city);
        v.field("zip", self.zip);
    }
};

struct TZQXModel_FileStatistics {
    qint32 areaCount = 0;
    qint32 areaItemCount = 0;
    double AuditEnergyUsageElectricity = 0, AuditEnergyUsageOil = 0, AuditEnergyUsageGas = 0,
           AuditEnergyUsageWater = 0;
    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("areaCount", self.areaCount);
        v.field("areaItemCount", self.areaItemCount);
        v.field("AuditEnergyUsageElectricity", self.AuditEnergyUsageElectricity);
        v.field("AuditEnergyUsageOil", self.AuditEnergyUsageOil);
        v.field("AuditEnergyUsageGas", self.AuditEnergyUsageGas);
        v.field("AuditEnergyUsageWater", self.AuditEnergyUsageWater);
    }
};

struct TZQXModel_PowerDensity {
    QString Tag;
    double Value = 0;
    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("Tag", self.Tag);
        v.field("Value", self.Value);
    }
};

struct TZQXModel_BuildingInfo {
    QString BuildingType;
    QString FacilityLabel;
    double TotalArea = 0;
    qint32 YearBuilt = 0;
    QString BuildingStatus;
    std::vector<TZQXModel_PowerDensity> ProposedPowerDensities;
    std::vector<TZQXModel_PowerDensity> RealPowerDensities;
    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("BuildingType", self.BuildingType);
        v.field("FacilityLabel", self.FacilityLabel);
        v.field("TotalArea", self.TotalArea);
        v.field("YearBuilt", self.YearBuilt);
        v.field("BuildingStatus", self.BuildingStatus);
        v.field("ProposedPowerDensities", self.ProposedPowerDensities);
        v.field("RealPowerDensities", self.RealPowerDensities);
    }
};

struct TZQXModel_UtilityInfo {
    QString name;
    QString fuelType;
    double cost = 0;
    double usage = 0;
    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("name", self.name);
        v.field("fuelType", self.fuelType);
        v.field("cost", self.cost);
        v.field("usage", self.usage);
    }
};

struct TZQXModel_EnergyInfo {
    QString fuelType;
    double costSavingsInPeak = 0, usageReductionInPeak = 0, costSavingsNonPeak = 0, usageReductionNonPeak = 0;
    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("fuelType", self.fuelType);
        v.field("costSavingsInPeak", self.costSavingsInPeak);
        v.field("usageReductionInPeak", self.usageReductionInPeak);
        v.field("costSavingsNonPeak", self.costSavingsNonPeak);
        v.field("usageReductionNonPeak", self.usageReductionNonPeak);
    }
};

struct TZQXModel_FileProposals {
    QString proposalID, title, description;
    std::vector<TZQXModel_EnergyInfo> energySavings;
    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("proposalID", self.proposalID);
        v.field("title", self.title);
        v.field("description", self.description);
        v.field("energySavings", self.energySavings);
    }
};

struct TZQXModel_FileDocument {
    QString name;
    QStringList pages;
    bool isSigned = false;
    qint32 numberOfPages = 0;
    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("name", self.name);
        v.field("pages", self.pages);
        v.field("isSigned", self.isSigned);
        v.field("numberOfPages", self.numberOfPages);
    }
};

// One audit file assigned to the user.
struct TZQXModel_FileDescriptor {
    QString id;
    TZQXModel_FileInfo fileInfo;
    QString programID;
    TZQXModel_FileClientInfo clientInfo;
    TZQXModel_FileStatistics fileStatistics;
    TZQXModel_BuildingInfo buildingInfo;
    std::vector<TZQXModel_UtilityInfo> utilities;
    std::vector<TZQXModel_FileProposals> proposals;
    std::vector<TZQXModel_FileDocument> documents;

    template <class Self, class V> static void mapJson(Self& self, V& v) {
        v.field("id", self.id);
        v.field("fileInfo", self.fileInfo);
        v.field("programID", self.programID);
        v.field("clientInfo", self.clientInfo);
        v.field("fileStatistics", self.fileStatistics);
        v.field("buildingInfo", self.buildingInfo);
        v.field("utilities", self.utilities);
        v.field("proposals", self.proposals);
        v.field("documents", self.documents);
    }
    // A member of the wrong JSON kind raises EJsonConversionError.
    static TZQXModel_FileDescriptor FromJson(const json::Value& object);
};

// The programs assigned to the user and their definitions.
class TZQXPrograms {
public:
    explicit TZQXPrograms(TZQXToken& connection) : m_connection(connection) {}

    // GET "Programs" / "Programs/AssignedPrograms": the descriptors; both
    // lists are emptied first.
    bool GetAllPrograms(int& statusCode, QString& errorText);
    bool GetAssignedPrograms(int& statusCode, QString& errorText);
    // GET "Programs/Program" / "Programs/ProgramCompressed": appends the
    // definition to `programs`.
    bool GetProgram(const QString& programID, int& statusCode, QString& errorText);
    bool GetProgramCompressed(const QString& programID, int& statusCode, QString& errorText);

    std::vector<TZQXModel_ProgramDescriptor> programDescriptors;
    std::vector<std::unique_ptr<shapes::TZQXModel_Program>> programs;

private:
    bool listPrograms(const QString& resource, bool appendContent, int& statusCode, QString& errorText);
    bool fetchProgram(const QString& resource, const QString& programID, int& statusCode, QString& errorText);

    TZQXToken& m_connection;
};

// The audit files assigned to the user: listing, download as entity-graph
// JSON text, upload.
class TZQXFiles {
public:
    explicit TZQXFiles(TZQXToken& connection) : m_connection(connection) {}

    // GET "Files/AssignedFiles"; empties `fileDescriptors` and `files` first.
    bool GetAssignedFiles(bool onlyOpenFiles, int& statusCode, QString& errorText);
    // GET "Files/File": appends the reply's text to `files` when it is a JSON object.
    bool GetFile(const QString& fileID, const QString& fileType, int& statusCode, QString& errorText);
    // POST "Files/PostOrPutFile": sends the file as entity-graph JSON. A file
    // that is neither marked done nor changed is not sent and fails; a file
    // locked on the service ("File is locked", 409) fails too, so that no
    // caller takes it for uploaded. `fileID` receives the service's id.
    bool PostOrPutFile(TIBF_File* file, QString& fileID, int& statusCode, QString& errorText);
    // PUT "Files/PutFailedFile": the same without the "Authorization" header.
    bool PutFailedFile(TIBF_File* file, QString& fileID, int& statusCode, QString& errorText);

    // The "enableMultiInstallerMode" value for a file type under the settings'
    // multi-installer and multi-inspector modes.
    static QString MultiInstallerModeText(const QString& fileType, const QString& isMultiInstallerMode,
                                          const QString& isMultiInspectorMode);

    std::vector<TZQXModel_FileDescriptor> fileDescriptors;
    QStringList files;
    // The file marks an upload asks; the store's own by default.
    bool (*isFileMarkedAsDone)(const TIBF_File*) = &IsFileMarkedAsDone;
    bool (*isFileMarkedAsChanged)(const TIBF_File*) = &IsFileMarkedAsChanged;

private:
    bool upload(TIBF_File* file, bool failedFile, QString& fileID, int& statusCode, QString& errorText);

    TZQXToken& m_connection;
};

} // namespace vorn::sync
