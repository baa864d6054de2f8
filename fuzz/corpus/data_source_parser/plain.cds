<?xml version='1.0' encoding='utf-8' ?>
<datasource formatted-name='orders' inline='true' source-platform='win' version='18.1'>
  <connection class='cortest-server' authentication='username-password' dbname='sales' port='5432' server='db.example.test' username='reporter'>
    <relation name='orders' table='[public].[orders]' type='table' />
  </connection>
  <column datatype='integer' name='[id]' role='dimension' type='ordinal' />
</datasource>
