/*
 * Writes the JSON to a temporary file, runs the Python validator on it through the shell, and
 * turns an exit status of 0 into success. Anything else fails with the JSON and what the validator
 * wrote to standard error.
 */
#include "contract_check.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace hummingtide::testing {

::testing::AssertionResult conformsToContract(std::string_view schemaName, std::string_view json) {
    const std::filesystem::path directory = std::filesystem::temp_directory_path();
    std::string documentPath = (directory / "hummingtide-contract-XXXXXX").string();
    // mkstemp replaces the six X's in place, so documentPath holds the real name only after this
    // call.
    const int descriptor = ::mkstemp(documentPath.data());
    if (descriptor < 0) {
        return ::testing::AssertionFailure() << "no temporary file for the answer";
    }
    ::close(descriptor);
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
    // closed before the validator opens it.
    std::ofstream(documentPath, std::ios::binary) << json;
    const std::string reasonsPath = documentPath + ".reasons";
    const std::string command = std::string("python3 '") + HUMMINGTIDE_SOURCE_DIR +
                                "/tests/contract/validate.py' '" + std::string(schemaName) + "' '" +
                                documentPath + "' 2>'" + reasonsPath + "'";
    const int status = std::system(command.c_str());
    std::stringstream reasons;
    reasons << std::ifstream(reasonsPath).rdbuf();
    std::filesystem::remove(documentPath);
    std::filesystem::remove(reasonsPath);
    if (status == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << json << " is not a " << schemaName << " of docs/api/openapi.yaml:\n"
           << reasons.str();
}

}  // namespace hummingtide::testing
