<?xml version='1.0' encoding='utf-8' ?>
<datasource formatted-name='combined' inline='true' version='18.1'>
  <connection class='federated'>
    <named-connections>
      <named-connection caption='Sales database' name='sales.1a2b'>
        <connection class='cortest-server' authentication='username-password' dbname='sales' server='db.example.test' username='reporter' />
      </named-connection>
      <comment text='not a connection' />
      <named-connection caption='Budget sheet' name='budget.3c4d'>
        <connection class='cortest-server' authentication='username-password' dbname='budget' server='fin.example.test' username='planner' />
      </named-connection>
    </named-connections>
    <relation join='inner' type='join' />
  </connection>
</datasource>
