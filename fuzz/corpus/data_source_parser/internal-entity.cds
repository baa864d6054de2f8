<?xml version='1.0' encoding='utf-8' ?>
<!DOCTYPE datasource [
  <!ENTITY secret "RESOLVED-ENTITY-TEXT">
  <!ENTITY lol "&secret;&secret;&secret;&secret;&secret;&secret;&secret;&secret;">
]>
<datasource formatted-name='&lol;' version='18.1'>
  <connection class='cortest-server' server='&secret;' />
</datasource>
