<?xml version='1.0' encoding='utf-8' ?>
<datasource formatted-name='combined' inline='true' version='18.1'>
  <connection class='federated'>
    <relation join='inner' type='join' />
  </connection>
</datasource>
