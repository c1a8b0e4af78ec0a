// The drop-file kinds, their readers, the logons without a drop file and the
// system-information screen.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/session.h"

std::string BbsTypeName(BbsType kind);
std::string DropFileName(BbsType kind);
void ReadDropFile();
void ShowSystemInformation();

void MaintenanceLogon();
void LocalLogon();
void SysopLogon();

double MbfSingleToNumber(const uint8_t bytes[4]);
