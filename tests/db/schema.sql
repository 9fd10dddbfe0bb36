-- Test databases shaped like the ERP profiles' schemas. Tables and columns are created unquoted, so
-- the T-SQL of the profile queries finds them by case folding. Role and database names carry
-- literal braces: the driver keeps the braces of every connection field but the password.
CREATE ROLE "{erp}" LOGIN PASSWORD 'p;w}d=x{1;DATABASE=postgres';
CREATE DATABASE "{erp}" OWNER "{erp}";
CREATE DATABASE "{erptest}";
CREATE DATABASE "{erpgjp}";
CREATE DATABASE "{账套_2024}";

\connect "{erp}"
-- The server's catalogue of databases as SQL Server shows it; ids 1-4 are the system databases.
CREATE SCHEMA sys;
CREATE VIEW sys.databases AS
  SELECT datname::varchar AS name,
         CASE WHEN datname IN ('postgres', 'template0', 'template1') THEN 1 ELSE 5 END AS database_id
  FROM pg_database;
GRANT USAGE ON SCHEMA sys TO "{erp}";
GRANT SELECT ON sys.databases TO "{erp}";

\connect "{erptest}"
-- Kingdee: the balance of an account may span several rows (one per currency).
CREATE TABLE t_Account (FAccountID int, FNumber varchar(40), FName varchar(80), FDC smallint);
CREATE TABLE t_Balance (FAccountID int, FYear smallint, FPeriod smallint, FBeginBalance numeric(18,2),
                        FDebit numeric(18,2), FCredit numeric(18,2), FEndBalance numeric(18,2));
INSERT INTO t_Account VALUES
  (1, '1001', '库存现金', 1), (2, '1002', '银行存款', 1), (3, '1122', '应收账款', 1), (4, '1405', '库存商品', 1),
  (5, '2202', '应付账款', 0), (6, '2221', '应交税费', 0), (7, '4001', '实收资本', 0),
  (8, '6001', '主营业务收入', 0), (9, '6401', '主营业务成本', 1), (10, '6601', '销售费用', 1),
  (11, '6602', '管理费用', 1);
INSERT INTO t_Balance VALUES
  (1, 2024, 12, 18600.00, 0, 0, 18600.00),
  (2, 2024, 12, 9000000.00, 5000000.00, 5795592.12, 8204407.88),
  (2, 2024, 12, 277984.59, 753672.10, 0, 1031656.69),
  (3, 2024, 12, 10047276.35, 6535518.85, 5740592.10, 10842203.10),
  (4, 2024, 12, 6240541.53, 5177575.35, 5218620.68, 6199496.20),
  (5, 2024, 12, 6821962.08, 5072350.97, 5594707.56, 7344318.67),
  (6, 2024, 12, 97861.22, 770946.04, 974153.57, 301068.75),
  (7, 2024, 12, 8000000.00, 0, 0, 8000000.00),
  (8, 2024, 12, 0, 5783645.00, 5783645.00, 0),
  (9, 2024, 12, 0, 5218620.68, 5218620.68, 0),
  (10, 2024, 12, 0, 166795.22, 166795.22, 0),
  (11, 2024, 12, 0, 197493.97, 197493.97, 0),
  -- other periods and years stay out of a December 2024 report
  (1, 2024, 11, 1.00, 1.00, 1.00, 1.00),
  (1, 2023, 12, 2.00, 2.00, 2.00, 2.00);

-- Yonyou: the balance direction is the text 借 or 贷.
CREATE TABLE GL_accsum (ccode varchar(40), iperiod smallint, mb numeric(18,2), md numeric(18,2),
                        mc numeric(18,2), me numeric(18,2));
CREATE TABLE code (ccode varchar(40), ccode_name varchar(80), cbegind_c varchar(4));
INSERT INTO code VALUES ('1001', '库存现金', '借'), ('2202', '应付账款', '贷');
INSERT INTO GL_accsum VALUES ('1001', 3, 100.00, 50.00, 30.00, 120.00), ('2202', 3, 200.00, 10.00, 60.50, 250.50),
                             ('1001', 4, 120.00, 0, 0, 120.00);

GRANT SELECT ON ALL TABLES IN SCHEMA public TO "{erp}";

\connect "{erpgjp}"
-- Guanjiapo (its t_account would clash with Kingdee's t_Account): every entry ever posted, summed by its debit/credit flag.
CREATE TABLE t_account (fid int, fnumber varchar(40), fname varchar(80));
CREATE TABLE t_voucherdetail (faccountid int, fdc smallint, famount numeric(18,2));
INSERT INTO t_account VALUES (1, '1002', '银行存款'), (2, '6001', '主营业务收入');
INSERT INTO t_voucherdetail VALUES (1, 1, 500.00), (1, 1, 250.25), (1, 0, 100.00), (2, 0, 750.25);

GRANT SELECT ON ALL TABLES IN SCHEMA public TO "{erp}";
