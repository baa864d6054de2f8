#pragma once

#include "platform/cordata/Column.h"

class DOMElement;
class XMLDomFormatter;

// The column element of a data source definition, read and written in one place:
//   <column name='[amount]' datatype='real' role='measure' caption='..' server-caption='..'
//           hidden='true' collation='..'>
//     <calculation class='calculation|categorical-bin|bin' formula='..' table-calc='true'/>
//   </column>
// A parameter has param-domain-type='any' and its value (as DataValueFormatter writes it) in
// value='..'. A database column has no calculation child.
namespace ColumnXML {

inline constexpr const char16_t *tagCalculation = u"calculation";

// The field the element describes; a parameter of the owner when ownerName is not empty and the
// element is a parameter's. Anything that does not read is a DataSourceException (type 4)
// naming the field.
RefCntPtr<Column> Read(const DOMElement &element, const TString &ownerName);
void Write(XMLDomFormatter &output, const Column &column);

} // namespace ColumnXML
