#pragma once

#include <gtest/gtest.h>

#include <string_view>

namespace hummingtide::testing {

// Whether `json` conforms to the schema `schemaName` of docs/api/openapi.yaml, the contract the
// page's developers build on; the validator's reasons when it does not. Checked by
// tests/contract/validate.py (Python's jsonschema), so that a member renamed, retyped or added
// without the document fails the test that saw it.
::testing::AssertionResult conformsToContract(std::string_view schemaName, std::string_view json);

}  // namespace hummingtide::testing
