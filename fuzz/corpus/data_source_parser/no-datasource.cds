<?xml version='1.0' encoding='utf-8' ?>
<workbook version='18.1'>
  <connection class='cortest-server' server='db.example.test' />
</workbook>
