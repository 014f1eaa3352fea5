Demo user specification: questions about gardening, three engines.

[User Query Strings]
How do I build a compost heap with worms and leaves?
tomatoes with blight
pruning roses and tulips
bees
END

[Engine List]
Meadow|1
Orchard|1
Hedgerow|0
END

[Engine Groups]
Garden=
Meadow
Orchard
END
All=
Meadow
Orchard
Hedgerow
END
END

[Filter Domain List]
example.org|1
example.net|0
END

[Filter Domain Group List]
Examples=
example.org
example.net
END
END

[Weighted Terms]
compost heap|90
blight|70
pruning|60
END

[Exclude List]
casino|1
lottery|1
END

[Exclude Words Group]
Spam=
casino
lottery
END
END

[Weight Values]
Title|3
Body|1
END

[Limit Values]
MaxPages|50
MaxPerEngine|20
END

[Filter Values]
Mode|include
END

[Network Values]
NetworkTimeout|30
UseProxy|0
PortNumber|8080
END

[Network Strings]
ProxyServer|proxy.example.org
END

[Application Values]
MaximumDBSize|1000
MultipleMethods|0
RelevanceFeedback|0
MethodSelection|1
QueryFormat|1
Threshold|12
StandardDeviationVSM|0
URLByteThreshold|1048576
URLCountThreshold|100
URLMinMemory|10485760
NearDistance|10
BeforeDistance|8
AfterDistance|8
WeightMethod|0
WeightSource|0
SearchSpeed|0
END

[Application Strings]
DatabaseName|demo
END

[Relevance Feedback Document Numbers]
END
