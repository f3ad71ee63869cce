// Helpers shared by the workbook tests: fixture paths, a scratch directory, small hand-made
// workbooks, and the independent reader (openpyxl through Debian's Python) that checks what we save.
#pragma once

#include "tests/support/scratch_dir.h"
#include "workbook/zip_package.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace iploc::testing {

inline std::filesystem::path WorkbookFixture(const std::string& name) {
    return std::filesystem::path(IPLOC_TEST_DATA_DIR) / "workbook" / name;
}

using test::ScratchDir;

inline std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::string RunCommand(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    if (!pipe) return output;
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        output.append(buffer, got);
    return output;
}

// What openpyxl reads from `path`: {"sheets": [...], "cells": {"Sheet!A1": {"value", "bold", "fill"}}};
// null when openpyxl could not read the file.
inline nlohmann::json ReadBackWithOpenpyxl(const std::filesystem::path& path) {
    const std::string output = RunCommand("/usr/bin/python3 '" + WorkbookFixture("read_back.py").string() +
                                          "' '" + path.string() + "' 2>/dev/null");
    return nlohmann::json::parse(output, nullptr, false).is_discarded() ? nlohmann::json()
                                                                        : nlohmann::json::parse(output);
}

// The value openpyxl found in a cell; null when the cell is absent.
inline nlohmann::json CellValue(const nlohmann::json& book, const std::string& cell) {
    if (!book.contains("cells") || !book["cells"].contains(cell)) return nullptr;
    return book["cells"][cell]["value"];
}

// A small .xlsx made by hand: a first sheet with `rows`, and what a test adds to it.
struct HandMadeWorkbook {
    std::string rows;                 // the first sheet's rows (<row> elements)
    std::string sharedStrings;        // the shared-string part, when not empty
    std::string sheets;               // <sheet> elements after the first
    std::string relationships;        // <Relationship> elements after the workbook's own two
    std::string leadingRelationships; // <Relationship> elements before the workbook's own two
    std::vector<std::pair<std::string, std::string>> parts; // more parts: entry name, content

    void Write(const std::filesystem::path& path) const {
        workbook::ZipPackageWriter zip;
        zip.AddBytes(
            "[Content_Types].xml",
            R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
            R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
            R"(<Default Extension="xml" ContentType="application/xml"/>)"
            R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
            R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)");
        zip.AddBytes(
            "_rels/.rels",
            R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
        zip.AddBytes(
            "xl/workbook.xml",
            R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
            R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
            R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/>)" +
                sheets + "</sheets></workbook>");
        zip.AddBytes(
            "xl/_rels/workbook.xml.rels",
            R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
                leadingRelationships +
                R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
                R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)" +
                relationships + "</Relationships>");
        zip.AddBytes(
            "xl/worksheets/sheet1.xml",
            R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
                rows + "</sheetData></worksheet>");
        if (!sharedStrings.empty()) zip.AddBytes("xl/sharedStrings.xml", sharedStrings);
        for (const auto& [name, content] : parts)
            zip.AddBytes(name, content);
        if (!zip.Commit(path)) ADD_FAILURE() << "could not write " << path;
    }
};

// The hand-made workbook with these rows and shared strings, and nothing else.
inline void WriteWorkbook(const std::filesystem::path& path, const std::string& rows,
                          const std::string& sharedStrings = "") {
    HandMadeWorkbook book;
    book.rows = rows;
    book.sharedStrings = sharedStrings;
    book.Write(path);
}

} // namespace iploc::testing
