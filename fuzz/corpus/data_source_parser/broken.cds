<?xml version='1.0' encoding='utf-8' ?>
<datasource formatted-name='orders' version='18.1'>
  <connection class='cortest-server' server='db.example.test'>
    <relation name='orders' table='[public].[orders]' type='table'>
  </connection>
</datasource>
