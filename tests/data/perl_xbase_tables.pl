# Writes perl_xbase_db4.dbf/.dbt (dBase IV) and perl_xbase_fox.dbf/.fpt (FoxPro 2.x
# with a general field) with Debian's libdbd-xbase-perl: perl perl_xbase_tables.pl
use strict; use warnings; use XBase;
# dBase IV table with a .dbt memo file
my $t = XBase->create(name => 'perl_xbase_db4.dbf', version => 0x0B,
    field_names => ['NAME', 'NOTES', 'WHEN', 'AMOUNT'], field_types => ['C', 'M', 'D', 'N'],
    field_lengths => [10, 10, 8, 8], field_decimals => [0, 0, 0, 2]) or die XBase->errstr;
$t->set_record(0, 'short', "One line memo.", '20240131', 1.5);
$t->set_record(1, 'long', join('', map { sprintf("line %03d of a long memo\r\n", $_) } 1..40), '19000101', -20);
$t->set_record(2, 'empty', '', '', undef);
$t->set_record(3, 'eight', "12345678", '20000229', 0);
$t->close;
# FoxPro 2.x table with a text memo and a general (binary) field
my $f = XBase->create(name => 'perl_xbase_fox.dbf', memofile => 'perl_xbase_fox.fpt',
    field_names => ['NAME', 'NOTES', 'PICTURE'], field_types => ['C', 'M', 'G'],
    field_lengths => [10, 10, 10], field_decimals => [0, 0, 0]) or die XBase->errstr;
$f->set_record(0, 'text', "FoxPro memo text", join('', map { chr } 0..255));
$f->set_record(1, 'none', undef, undef);
$f->set_record(2, 'both', "second", "\x1a\x00\xff binary");
$f->close;
