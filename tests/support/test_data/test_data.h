// Test-data group 1 as a fixture for the working-time tests: a database brought to the
// program's schema with the stand's turnstile (the one ZRG device at access object 2 that
// the pass migration needs), then group 1 applied or rolled back through the schema
// engine's group operations, which no program of the system calls.
//
// Library vst_test_data; the command-line form is the program vst_test_data.
#pragma once

#include <cstdint>
#include <string>

constexpr std::int32_t TEST_DATA_GROUP = 1;
// The stand's turnstile in DEV_INFO.
constexpr std::int32_t TEST_DATA_TURNSTILE_DEV = 1;
constexpr std::int32_t TEST_DATA_TURNSTILE_SN = 70001;

// The main migrations, then the access object 2 «Здание» and its turnstile when there is no
// ZRG device there yet. False with the reason in *err.
bool TestData_PrepareStand(const std::string& db, const std::string& password, std::string* err);
// The schema engine's codes (0 done); the number of members applied or rolled back in *count.
int TestData_ApplyGroup1(const std::string& db, const std::string& password, std::int32_t* count,
                         std::string* err);
int TestData_RollbackGroup1(const std::string& db, const std::string& password, std::int32_t* count,
                            std::string* err);
