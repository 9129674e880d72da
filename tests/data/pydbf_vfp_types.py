# Writes pydbf_vfp_types.dbf/.fpt (Visual FoxPro: integer, currency,
# date-time, double and nullable fields) with Debian's python3-dbf:
# /usr/bin/python3 pydbf_vfp_types.py
import datetime
import decimal

import dbf

t = dbf.Table('pydbf_vfp_types',
              'NAME C(10) NULL; COUNT I; PRICE Y; STAMP T NULL; RATIO B; NOTE M NULL; BORN D NULL',
              dbf_type='vfp', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('Ada', 42, decimal.Decimal('12.3456'), datetime.datetime(2024, 2, 29, 13, 45, 30, 123000), 0.1,
          'a memo', datetime.date(1815, 12, 10)))
t.append((dbf.Null, -7, decimal.Decimal('-0.5'), dbf.Null, -1e300, dbf.Null, dbf.Null))
t.append(('Zo\xeb', -2147483647, decimal.Decimal('-922337203685477.5807'), datetime.datetime(1, 1, 1, 0, 0, 0),
          1.0 / 3, '', None))
t.close()
