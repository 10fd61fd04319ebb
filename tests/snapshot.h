#pragma once

// Committed text snapshots: a test renders what it pins as readable text and
// compares it with a file beside the test, so that a change of the output is
// a diff to review. With VORN_UPDATE_SNAPSHOT=1 in the environment the test
// rewrites the file instead, after a deliberate change; otherwise a
// difference fails with the lines that differ.

#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vorn::test {

// The lines that differ between `expected` and `actual`, in the form of a
// unified diff: "-" for a line only expected, "+" for a line only made, " "
// for a common line; three common lines around the change for context.
inline std::string SnapshotDiff(const QStringList& expected, const QStringList& actual) {
    qsizetype first = 0;
    while (first < expected.size() && first < actual.size() && expected[first] == actual[first])
        ++first;
    qsizetype expectedEnd = expected.size();
    qsizetype actualEnd = actual.size();
    while (expectedEnd > first && actualEnd > first && expected[expectedEnd - 1] == actual[actualEnd - 1]) {
        --expectedEnd;
        --actualEnd;
    }
    const qsizetype n = expectedEnd - first;
    const qsizetype m = actualEnd - first;
    std::vector<std::string> lines;
    const auto line = [&](char mark, const QString& text) { lines.push_back(mark + text.toStdString()); };
    const qsizetype contextFrom = std::max<qsizetype>(0, first - 3);
    for (qsizetype i = contextFrom; i < first; ++i)
        line(' ', expected[i]);
    if (n * m <= 4'000'000) {
        // The longest common subsequence of the changed middle, from its end.
        std::vector<int> common(std::size_t((n + 1) * (m + 1)), 0);
        const auto at = [&](qsizetype i, qsizetype j) -> int& {
            return common[std::size_t(i * (m + 1) + j)];
        };
        for (qsizetype i = n - 1; i >= 0; --i)
            for (qsizetype j = m - 1; j >= 0; --j)
                at(i, j) = expected[first + i] == actual[first + j] ? at(i + 1, j + 1) + 1
                                                                    : std::max(at(i + 1, j), at(i, j + 1));
        qsizetype i = 0;
        qsizetype j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && expected[first + i] == actual[first + j]) {
                line(' ', expected[first + i++]);
                ++j;
            } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
                line('-', expected[first + i++]);
            } else {
                line('+', actual[first + j++]);
            }
        }
    } else {
        for (qsizetype i = first; i < expectedEnd; ++i)
            line('-', expected[i]);
        for (qsizetype j = first; j < actualEnd; ++j)
            line('+', actual[j]);
    }
    for (qsizetype i = expectedEnd; i < std::min(expected.size(), expectedEnd + 3); ++i)
        line(' ', expected[i]);
    std::string text = "@@ line " + std::to_string(first + 1) + " @@\n";
    for (const std::string& each : lines)
        text += each + '\n';
    return text;
}

// Compares `actual` with the snapshot file at `path`, which
// VORN_UPDATE_SNAPSHOT=1 rewrites first.
inline void ExpectMatchesSnapshot(const QString& actual, const QString& path) {
    if (qEnvironmentVariableIntValue("VORN_UPDATE_SNAPSHOT") == 1) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        out.write(actual.toUtf8());
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly))
        << path.toStdString() << " is missing: VORN_UPDATE_SNAPSHOT=1 records it";
    const QString expected = QString::fromUtf8(in.readAll());
    if (expected == actual) return;
    ADD_FAILURE() << path.toStdString() << " differs (VORN_UPDATE_SNAPSHOT=1 records the new text):\n"
                  << SnapshotDiff(expected.split(u'\n'), actual.split(u'\n'));
}

} // namespace vorn::test
