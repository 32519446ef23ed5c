a=1; b={x=2,"y",{L"w"}}; c=-0x10; d=[[long]]; e={[1]=true,[2]=false,n=nil};
