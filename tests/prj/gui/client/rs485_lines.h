// The RS-485 lines of the workstation tests: two simulated lines named in a port table, a
// spare one as COM3 and the line the test puts its controllers on as COM4 (the RS-485 page
// opens on the table's second entry).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/serial/win_comm.h"
#include "qx_sim.h"

namespace cltest {

// Starts both lines and writes the table to mapFile (more entries after them, if given),
// which the serial layer then reads.
inline ::testing::AssertionResult StartRs485Lines(sim::QxLineSim& spare, sim::QxLineSim& line,
                                                  const std::string& mapFile, const std::string& more = "") {
  if (!spare.Start() || !line.Start()) return ::testing::AssertionFailure() << "a line simulator did not start";
  std::ofstream(mapFile) << "COM3 " << spare.DevicePath() << " spare\n"
                         << "COM4 " << line.DevicePath() << " USB-RS485\n"
                         << more;
  SetComPortMapFile(mapFile);
  return ::testing::AssertionSuccess();
}

}  // namespace cltest
