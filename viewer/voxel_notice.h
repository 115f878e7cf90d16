#pragma once
// The voxel window's notice line in Japanese: what beside the dose volume is
// not used, and why (core's LeftOut items; the report says the same in
// English with leftOutNotice).
#include <QString>
#include <vector>

#include "voxel_set_check.h"

QString leftOutTextJa(const LeftOut& item, const QString& recordName);
QString leftOutNoticeJa(const std::vector<LeftOut>& items, const QString& recordName);
