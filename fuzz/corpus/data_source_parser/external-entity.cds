<?xml version='1.0' encoding='utf-8' ?>
<!DOCTYPE datasource [
  <!ENTITY passwd SYSTEM "file:///etc/passwd">
]>
<datasource formatted-name='orders' version='18.1'>
  <connection class='cortest-server' server='db.example.test'>&passwd;</connection>
</datasource>
