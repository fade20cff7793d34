-- The schema step of data versions 1 and 2: the fingerprint column of STAFF. Run by the
-- engine folder's isql on the work folder's database (which it connects to itself); a
-- database that already has the column is left as it is.
SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS(SELECT 1 FROM RDB$RELATION_FIELDS
                 WHERE RDB$RELATION_NAME = 'STAFF' AND RDB$FIELD_NAME = 'ID_FP')) THEN
    EXECUTE STATEMENT 'ALTER TABLE STAFF ADD ID_FP INTEGER DEFAULT 0';
END^
SET TERM ; ^
COMMIT;
