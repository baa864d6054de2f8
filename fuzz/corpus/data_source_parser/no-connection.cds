<?xml version='1.0' encoding='utf-8' ?>
<datasource formatted-name='parameters' inline='true' version='18.1'>
  <column datatype='integer' name='[Parameter 1]' role='measure' type='quantitative' />
</datasource>
