-- Lookup indexes and the upload change numbers. Run after creation and after every upgrade (IF NOT EXISTS).
CREATE INDEX IF NOT EXISTS IX_Config_CName ON Config(CName, UID);
CREATE INDEX IF NOT EXISTS IX_ChongZhiRecord_CID ON ChongZhiRecord(CID);
CREATE INDEX IF NOT EXISTS IX_ChongZhiRecord_CreateDt ON ChongZhiRecord(CreateDt);
CREATE INDEX IF NOT EXISTS IX_ChongZhiRecord_Flag ON ChongZhiRecord(Flag);
CREATE INDEX IF NOT EXISTS IX_DaiJinQuan_BianHao ON DaiJinQuan(BianHao);
CREATE INDEX IF NOT EXISTS IX_DaiJinQuan_PiHao ON DaiJinQuan(PiHao);
CREATE INDEX IF NOT EXISTS IX_DaiJinQuan_SellNum ON DaiJinQuan(SellNum);
CREATE INDEX IF NOT EXISTS IX_DaiJinQuan_StateID ON DaiJinQuan(StateID);
CREATE INDEX IF NOT EXISTS IX_DaiJinQuan_Flag ON DaiJinQuan(Flag);
CREATE INDEX IF NOT EXISTS IX_FenLei_PID ON FenLei(PID);
CREATE INDEX IF NOT EXISTS IX_GuaZhang_SellNum ON GuaZhang(SellNum);
CREATE INDEX IF NOT EXISTS IX_GuaZhang_StateID ON GuaZhang(StateID);
CREATE INDEX IF NOT EXISTS IX_GuaZhang_Flag ON GuaZhang(Flag);
CREATE INDEX IF NOT EXISTS IX_HuiYuan_CID ON HuiYuan(CID);
CREATE INDEX IF NOT EXISTS IX_HuiYuan_PID ON HuiYuan(PID);
CREATE INDEX IF NOT EXISTS IX_HuiYuan_Flag ON HuiYuan(Flag);
CREATE INDEX IF NOT EXISTS IX_HuiYuan_Birthday ON HuiYuan(substr(HBirthday, 6, 5), RiLi, TiXing);
CREATE INDEX IF NOT EXISTS IX_HuiYuanAddr_CID ON HuiYuanAddr(CID);
CREATE INDEX IF NOT EXISTS IX_HuiYuanFenLei_PID ON HuiYuanFenLei(PID);
CREATE INDEX IF NOT EXISTS IX_JiaoBan_HostID ON JiaoBan(HostID, ID);
CREATE INDEX IF NOT EXISTS IX_JiaoBan_JiaoBanNum ON JiaoBan(JiaoBanNum);
CREATE INDEX IF NOT EXISTS IX_JiaoBan_Flag ON JiaoBan(Flag);
CREATE INDEX IF NOT EXISTS IX_JiaoBanDetail_JiaoBanNum ON JiaoBanDetail(JiaoBanNum);
CREATE INDEX IF NOT EXISTS IX_JiFenDuiHuanRecord_CID ON JiFenDuiHuanRecord(CID);
CREATE INDEX IF NOT EXISTS IX_Languages_JianTi ON Languages(JianTi);
CREATE INDEX IF NOT EXISTS IX_MyFiles_CName ON MyFiles(CName);
CREATE INDEX IF NOT EXISTS IX_PanDianRecord_PiHao ON PanDianRecord(PiHao);
CREATE INDEX IF NOT EXISTS IX_PanDianTemp_UID ON PanDianTemp(UID, ID);
CREATE INDEX IF NOT EXISTS IX_PeiHuo_Flag ON PeiHuo(Flag);
CREATE INDEX IF NOT EXISTS IX_PeiSong_PeiSongNum ON PeiSong(PeiSongNum);
CREATE INDEX IF NOT EXISTS IX_PeiSong_SellNum ON PeiSong(SellNum);
CREATE INDEX IF NOT EXISTS IX_PeiSong_StateID ON PeiSong(PeiSongStateID, HostID);
CREATE INDEX IF NOT EXISTS IX_PeiSong_CreateDt ON PeiSong(CreateDt);
CREATE INDEX IF NOT EXISTS IX_PeiSong_Flag ON PeiSong(Flag);
CREATE INDEX IF NOT EXISTS IX_PeiSong_WanCheng ON PeiSong(PeiSongStateID, WanChengDt, PeiSongRen);
CREATE INDEX IF NOT EXISTS IX_PeiSong_TiHuoDt ON PeiSong(TiHuoDt);
CREATE INDEX IF NOT EXISTS IX_QuanXian_PID ON QuanXian(PID);
CREATE INDEX IF NOT EXISTS IX_RiZhi_CreateDt ON RiZhi(CreateDt);
CREATE INDEX IF NOT EXISTS IX_RiZhi_Flag ON RiZhi(Flag);
CREATE INDEX IF NOT EXISTS IX_Sell_SellNum ON Sell(SellNum);
CREATE INDEX IF NOT EXISTS IX_Sell_PeiSongNum ON Sell(PeiSongNum);
CREATE INDEX IF NOT EXISTS IX_Sell_CreateDt ON Sell(CreateDt);
CREATE INDEX IF NOT EXISTS IX_Sell_State ON Sell(SellState, HostID);
CREATE INDEX IF NOT EXISTS IX_Sell_HuiYuanKaHao ON Sell(HuiYuanKaHao);
CREATE INDEX IF NOT EXISTS IX_Sell_Flag ON Sell(Flag);
CREATE INDEX IF NOT EXISTS IX_Sell_StateDt ON Sell(SellState, CreateDt);
-- A ticket's line of one goods item (the scan counts onto it, the sale takes it off
-- the stock), and every line of a ticket.
CREATE INDEX IF NOT EXISTS IX_SellRecord_SellNum_BianHao ON SellRecord(SellNum, BianHao);
CREATE INDEX IF NOT EXISTS IX_SellRecord_PeiSongNum ON SellRecord(PeiSongNum);
CREATE INDEX IF NOT EXISTS IX_SellRecord_BianHao ON SellRecord(BianHao);
CREATE INDEX IF NOT EXISTS IX_SellRecord_CreateDt ON SellRecord(CreateDt);
CREATE INDEX IF NOT EXISTS IX_SellRecord_Flag ON SellRecord(Flag);
-- The sales statistics read only these indexes: completed lines by time with the
-- grouped names and the amount (short periods), completed lines in the order of
-- each grouped name (long periods: no sorting of every line), and by year and
-- month for the trend. They hold completed lines only, which the statistics ask
-- for in these words ("SellState = 100"): the lines of an open ticket, written by
-- every scan, enter them once, when the sale completes.
CREATE INDEX IF NOT EXISTS IX_SellRecord_SoldDt ON SellRecord(SellState, CreateDt, Name, DaoGou, Seller, JinE) WHERE SellState = 100;
CREATE INDEX IF NOT EXISTS IX_SellRecord_SoldName ON SellRecord(SellState, Name, CreateDt, JinE) WHERE SellState = 100;
CREATE INDEX IF NOT EXISTS IX_SellRecord_SoldDaoGou ON SellRecord(SellState, DaoGou, CreateDt, JinE) WHERE SellState = 100;
CREATE INDEX IF NOT EXISTS IX_SellRecord_SoldSeller ON SellRecord(SellState, Seller, CreateDt, JinE) WHERE SellState = 100;
CREATE INDEX IF NOT EXISTS IX_SellRecord_SoldYear ON SellRecord(SellState, Nian, Yue, JinE) WHERE SellState = 100;
-- Indexes of earlier releases that the ones above replace.
DROP INDEX IF EXISTS IX_SellRecord_SellNum;
DROP INDEX IF EXISTS IX_SellRecord_StateDt;
DROP INDEX IF EXISTS IX_SellRecord_StateName;
DROP INDEX IF EXISTS IX_SellRecord_StateDaoGou;
DROP INDEX IF EXISTS IX_SellRecord_StateSeller;
DROP INDEX IF EXISTS IX_SellRecord_StateYear;
CREATE INDEX IF NOT EXISTS IX_ShangHuoCheHuo_CreateDt ON ShangHuoCheHuo(CreateDt);
CREATE INDEX IF NOT EXISTS IX_ShangHuoCheHuo_ShangPinID ON ShangHuoCheHuo(ShangPinID);
CREATE INDEX IF NOT EXISTS IX_ShangHuoCheHuo_Flag ON ShangHuoCheHuo(Flag);
CREATE INDEX IF NOT EXISTS IX_ShangPin_BianHao ON ShangPin(BianHao);
CREATE INDEX IF NOT EXISTS IX_ShangPin_Flag ON ShangPin(Flag);
CREATE INDEX IF NOT EXISTS IX_ShangPinTuiHuo_CreateDt ON ShangPinTuiHuo(CreateDt);
CREATE INDEX IF NOT EXISTS IX_ShangPinTuiHuo_Flag ON ShangPinTuiHuo(Flag);
CREATE INDEX IF NOT EXISTS IX_TeShuYaoQiu_GroupName ON TeShuYaoQiu(GroupName);
CREATE INDEX IF NOT EXISTS IX_TiaoMaTab_UID ON TiaoMaTab(UID);
CREATE INDEX IF NOT EXISTS IX_Users_Name ON Users(Name);
CREATE INDEX IF NOT EXISTS IX_YuanGong_Flag ON YuanGong(Flag);
CREATE INDEX IF NOT EXISTS IX_ZhangWu_FaShengDt ON ZhangWu(FaShengDt);
CREATE INDEX IF NOT EXISTS IX_ZhangWu_CreateDt ON ZhangWu(CreateDt);
CREATE INDEX IF NOT EXISTS IX_ZhangWu_Flag ON ZhangWu(Flag);
CREATE INDEX IF NOT EXISTS IX_ZhangWu_CreateDt ON ZhangWu(CreateDt);
CREATE INDEX IF NOT EXISTS IX_GuaZhang_CreateDt ON GuaZhang(CreateDt);

-- Change numbers of the rows the store uploads to head office: every write of a row's
-- values (any column but Flag: a trigger lists them all, so a column added to one of
-- these tables is added to its trigger too) that leaves the row pending (Flag other
-- than 1) counts up its number, so the upload marks a row uploaded only when its
-- number is still the one read with the values it sent. Writes of Flag alone (the
-- marks, a re-upload) count nothing. The upload removes a row's entry when it marks
-- the row (no entry: number 0). A deleted row needs none: IDs are never used again
-- (AUTOINCREMENT), so no mark can reach it.
-- Each trigger stays on one line: this script splits statements at a ';' ending a line.
CREATE TABLE IF NOT EXISTS UploadChange(TabName VARCHAR(50), ID INTEGER, ChangeNo INTEGER, PRIMARY KEY(TabName, ID));
CREATE TRIGGER IF NOT EXISTS TR_ChongZhiRecord_Changed AFTER UPDATE OF ID, Name, CID, ChongZhi, CreateDt, UserID, UserName, HostID ON ChongZhiRecord WHEN new.Flag IS NOT 1 BEGIN INSERT INTO UploadChange(TabName, ID, ChangeNo) VALUES ('ChongZhiRecord', new.ID, 1) ON CONFLICT(TabName, ID) DO UPDATE SET ChangeNo = ChangeNo + 1; END;
CREATE TRIGGER IF NOT EXISTS TR_RiZhi_Changed AFTER UPDATE OF ID, MiaoShu, CreateDt ON RiZhi WHEN new.Flag IS NOT 1 BEGIN INSERT INTO UploadChange(TabName, ID, ChangeNo) VALUES ('RiZhi', new.ID, 1) ON CONFLICT(TabName, ID) DO UPDATE SET ChangeNo = ChangeNo + 1; END;
CREATE TRIGGER IF NOT EXISTS TR_SellRecord_Changed AFTER UPDATE OF ID, SellNum, Name, BianHao, DanJia, ChengBenJia, DanWei, ZheKou, ShuLiang, JinE, BeiZhu, Seller, DaoGou, Nian, Yue, Ri, CreateDt, SellState, PeiSongNum, PeiSongState, PeiSongStateID, ChiCun, KouWei, "Check" ON SellRecord WHEN new.Flag IS NOT 1 BEGIN INSERT INTO UploadChange(TabName, ID, ChangeNo) VALUES ('SellRecord', new.ID, 1) ON CONFLICT(TabName, ID) DO UPDATE SET ChangeNo = ChangeNo + 1; END;
CREATE TRIGGER IF NOT EXISTS TR_ShangHuoCheHuo_Changed AFTER UPDATE OF ID, ShangPinID, Name, BianHao, DanWei, DanJia, ShuLiang, UID, Operate, CreateDt, "Check" ON ShangHuoCheHuo WHEN new.Flag IS NOT 1 BEGIN INSERT INTO UploadChange(TabName, ID, ChangeNo) VALUES ('ShangHuoCheHuo', new.ID, 1) ON CONFLICT(TabName, ID) DO UPDATE SET ChangeNo = ChangeNo + 1; END;
CREATE TRIGGER IF NOT EXISTS TR_ShangPin_Changed AFTER UPDATE OF ID, PIDs, PinYin, Name, BianHao, DanWei, DanJia, HuiYuanJia, CuXiaoJia, EndCuXiaoDt, ChengBenJia, ShuLiang, BaoZhiQi, YuDing, ChiCun, TiCheng, ImgName, BeiZhu, UID, DianPuBianHao, CreateDt, "Check" ON ShangPin WHEN new.Flag IS NOT 1 BEGIN INSERT INTO UploadChange(TabName, ID, ChangeNo) VALUES ('ShangPin', new.ID, 1) ON CONFLICT(TabName, ID) DO UPDATE SET ChangeNo = ChangeNo + 1; END;
CREATE TRIGGER IF NOT EXISTS TR_Users_Changed AFTER UPDATE OF ID, Name, Pwd, QuanXian, NeiZhi, Phone, QQ, MSN, Email, BeiZhu, ICOIndex, CreateDt ON Users WHEN new.Flag IS NOT 1 BEGIN INSERT INTO UploadChange(TabName, ID, ChangeNo) VALUES ('Users', new.ID, 1) ON CONFLICT(TabName, ID) DO UPDATE SET ChangeNo = ChangeNo + 1; END;
CREATE TRIGGER IF NOT EXISTS TR_YuanGong_Changed AFTER UPDATE OF ID, Name, Sex, Phone, QQ, Email, ShenFenZhengHao, BeiZhu, ICOIndex, CreateDt ON YuanGong WHEN new.Flag IS NOT 1 BEGIN INSERT INTO UploadChange(TabName, ID, ChangeNo) VALUES ('YuanGong', new.ID, 1) ON CONFLICT(TabName, ID) DO UPDATE SET ChangeNo = ChangeNo + 1; END;
CREATE TRIGGER IF NOT EXISTS TR_ZhangWu_Changed AFTER UPDATE OF ID, Name, JinE, LeiBie, FaShengDt, CreateDt, UName, BeiZhu ON ZhangWu WHEN new.Flag IS NOT 1 BEGIN INSERT INTO UploadChange(TabName, ID, ChangeNo) VALUES ('ZhangWu', new.ID, 1) ON CONFLICT(TabName, ID) DO UPDATE SET ChangeNo = ChangeNo + 1; END;
