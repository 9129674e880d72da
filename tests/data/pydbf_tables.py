# Writes pydbf_fox2.dbf/.fpt (FoxPro 2.x) and pydbf_vfp.dbf/.fpt (Visual
# FoxPro) with Debian's python3-dbf: /usr/bin/python3 pydbf_tables.py
import datetime

import dbf

t = dbf.Table('pydbf_fox2', 'NAME C(12); BORN D; ACTIVE L; SCORE N(7,2); NOTES M', dbf_type='fp', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('Ada', datetime.date(1815, 12, 10), True, 12.5, 'Analytical engine notes.\r\nSecond line.'))
t.append(('Blaise', datetime.date(1623, 6, 19), False, -3.25, ''))
t.append(('Carl', None, None, None, 'x' * 700))
t.append(('Zo\xeb', datetime.date(2000, 2, 29), True, 0, 'caf\xe9 cr\xe8me'))
t.close()

t = dbf.Table('pydbf_vfp', 'NAME C(12); NOTES M; BORN D', dbf_type='vfp', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('Ada', 'First memo', datetime.date(1815, 12, 10)))
t.append(('Blaise', '', None))
t.append(('Carl', 'y' * 100 + ' end', datetime.date(1999, 12, 31)))
t.close()
