#pragma once

#include <QString>

// Opening a shift with the petty cash (the float) the previous shift left in the
// drawer: what the window starts with, the checks of "确定" and the JiaoBan row.
class PettyCash
{
public:
    // What the petty-cash window shows when it opens.
    struct Start
    {
        bool firstUse = false;   // no shift row on this workstation yet
        QString YiLiuJinE;       // "上一班遗留备用金：" (the previous handover's float)
        QString ShiJiJinE;       // "实际遗留备用金：" (starts as the same text)
        QString BeiZhu;          // "备注信息："
    };
    // From the latest shift row of this workstation: its float in NumberFormat, or
    // the first-use values (empty floats, note "第一次使用，初始备用金").
    static Start Begin();

    // The fields of the window at "确定".
    struct Input
    {
        QString YiLiuJinE;
        QString ShiJiJinE;
        QString BeiZhu;
    };
    enum class Field { None, YiLiuJinE, ShiJiJinE, BeiZhu };
    struct Result
    {
        bool opened = false;
        QString refusal;          // message to show when not opened
        Field field = Field::None; // control to focus and select
        QString JiaoBanNum;       // number of the new shift
        qint64 ID = 0;
    };
    // Checks the fields and inserts the open shift (State 0, LoginDt now) for the
    // current user. Throws DbError when the row cannot be written.
    static Result OpenShift(const Input &input);
};

inline constexpr auto FirstUseNoteText = "第一次使用，初始备用金";
inline constexpr auto DeclaredFloatMissingText = "请正确填写遗留备用金！";
inline constexpr auto ActualFloatMissingText = "请正确填写备用金！";
inline constexpr auto FloatDifferenceNoteText = "备用金不一致请填写原因！";
